/*
 * Fills and edits the table of channels that one window of a monitor plan shows in turn. Rows come
 * from a stored task through Refill or from device tree rows dropped on the table, and both ways
 * end in AppendRow. Device names and details are looked up in DataCenter, and each device fetched
 * there is released after use. While the table is not editable, removing and dropping only bring
 * up a prompt.
 */
#include "CMonitorPlanTable.h"

#include "CInitLanguage.h"
#include "CMonitorPlanWidget.h"
#include "CMyTableItem.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "DeviceTreeDrag.h"
#include "SdkInfo.h"
#include "Tree_Item_Node.h"
#include "XMLTask.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

CMonitorPlanTable::CMonitorPlanTable(CMonitorPlanWidget* parent) : CMyCtrlTable(parent), m_editor(parent) {
    setAcceptDrops(true);
}

namespace {

// A row's device name (its address when it has none) and its details: maker, address, port. A
// device this user does not have (the system manager took it away) is named so, with no details.
QStringList DeviceTexts(const DEVICE_INFO* device) {
    // Four texts come back in this case too, so callers can take at(0) and mid(1) without checking
    // the size.
    if (!device)
        return {LanguageText("Monitor.Device not available"), QString(), QString(), QString()};
    QString model;
    SdkInfo sdk;
    // The maker stays empty when the lookup fails. qstrnlen stops at the end of the array, so a
    // text that fills it without a closing zero is not read past its end.
    if (DataCenter::GetInstance()->GetSdkInfo(device->DevFac, &sdk) == 0)
        model = QString::fromUtf8(sdk.info, int(qstrnlen(sdk.info, sizeof sdk.info)));
    return {DeviceTitleName(*device), model, QString::fromUtf8(device->Adress), QString::number(device->Port)};
}

} // namespace

// device may be null and is only read here; the caller keeps it and releases it.
void CMonitorPlanTable::AppendRow(int deviceId, int channelNo, int timeSpan, int subStream, const DEVICE_INFO* device) {
    const QStringList texts = DeviceTexts(device);
    auto* row = new CMyTableItem;
    AddRow(row);
    // Channels count from 0 in the data and from 1 on screen, so channelNo 0 is shown as 1.
    row->SetTexts({QString::number(deviceId), texts.at(0), QString::number(channelNo + 1), QString::number(timeSpan),
                   QString::number(subStream)});
    row->SetDetailTexts(texts.mid(1));
}

void CMonitorPlanTable::UpdateDevice(int deviceId) {
    const QString id = QString::number(deviceId);
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    for (CMyTableItem* row : Rows()) {
        QStringList cells = row->Texts();
        if (cells.size() < 5 || cells.at(0) != id)
            continue;
        const QStringList texts = DeviceTexts(device ? &*device : nullptr);
        // Only the name cell is replaced; channel, time and stream keep what the row had.
        cells[1] = texts.at(0);
        row->SetTexts(cells);
        row->SetDetailTexts(texts.mid(1));
    }
}

void CMonitorPlanTable::Refill(const XMLTask* task) {
    // Clearing comes before the checks, so a null task or an unknown window leaves an empty table,
    // not the old rows.
    ClearRows();
    if (!task || m_nWndNo < 1)
        return;
    // m_nWndNo counts from 1 and GetWindow from 0, so window 1 is fetched as 0.
    XMLWindow* window = task->GetWindow(m_nWndNo - 1);
    if (!window)
        return;
    for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel()) {
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(c->deviceId);
        AppendRow(c->deviceId, c->channelNo, c->timeSpan, c->subStream, device);
        if (device)
            DataCenter::ReleaseDevice(device);
    }
}

bool CMonitorPlanTable::remove(int id, bool& removed) {
    if (!m_bEditable) {
        CMonitorPlanWidget::Prompt(this, "Tip.Please first stop the task!");
        return false;
    }
    const bool done = CMyCtrlTable::remove(id, removed);
    // Sent whatever the base class answered, so a listener cannot take it as proof that a row
    // went.
    emit sig_itemChanged();
    return done;
}

// Any drag is let in here; dropEvent decides what is taken.
void CMonitorPlanTable::dragEnterEvent(QDragEnterEvent* event) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dropEvent(QDropEvent* event) {
    if (!event->mimeData())
        return;
    if (!m_bEditable) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        CMonitorPlanWidget::Prompt(this, "Tip.Please first stop the task!");
        return;
    }
    // The rows carry addresses of tree records, which mean something only when the drag started in
    // this program.
    if (!DeviceTreeDrag::IsOwnRows(event)) {
        event->ignore();
        return;
    }
    for (const Tree_Item_Node* node : DeviceTreeDrag::Nodes(event->mimeData())) {
        if (!node)
            break;
        // The device first: a row of a device deleted since the drag began adds nothing.
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(node->id);
        if (!device)
            continue;
        // Time and stream come from the editor's present settings, so all rows of one drop share
        // them.
        AppendRow(node->id, node->channel, m_editor->StayTimeText().toInt(), m_editor->StreamType(), device);
        DataCenter::ReleaseDevice(device);
        emit sig_itemChanged();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::showEvent(QShowEvent* event) {
    emit sig_show(this);
    CMyCtrlTable::showEvent(event);
}
