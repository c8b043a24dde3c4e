// The device-add page's adding, editing and deleting of managed devices.
#include "CDeviceAddPage.h"

#include "CChangeDeviceNetWidget.h"
#include "CDeviceAddPageForm.h"
#include "CInitLanguage.h"
#include "CommonHelpers.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DeviceInfoPage.h"
#include "DeviceOperations.h"
#include "DeviceRef.h"
#include "OperationLogPost.h"
#include "RecordText.h"
#include "TipsDlg.h"

#include <QCheckBox>
#include <QTableWidget>

#include <cstring>

namespace {

// Text key looked up by ShowPassingTip, shared by the new-device dialog and the adding of found
// devices.
const char* const kAddedTip = "Tip.The selected devices have been added successfully";

// The operation-log text of a deleted device, by how it is reached.
QString DeleteLogText(const DEVICE_INFO& device) {
    // Modes 0 and 1 log the address field and mode 2 the MAC field; anything above 2 falls through
    // to the last return.
    if (device.bIp <= 1)
        return LanguageText("Tip.Del device,Ip:") + RecordText(device.Adress, sizeof device.Adress);
    if (device.bIp == 2)
        return LanguageText("Tip.Del device,Serial:") + RecordText(device.MAC, sizeof device.MAC);
    // Peer-to-peer ids (modes 3 to 5) are kept in the address field.
    return LanguageText("Tip.Del device,CloudID:") + RecordText(device.Adress, sizeof device.Adress);
}

// The two batch branches of slot_OnaddSelected call this after AddThroughWindow has returned 0, so
// a refused device leaves no add entry.
void PostAddLog(const DEVICE_INFO& device) {
    PostOperationLog(LanguageText("Tip.Add device,Ip:") + RecordText(device.Adress, sizeof device.Adress));
}

// Without a DeviceOperations object the result is -1. Callers take only 0 as success, so the
// device then counts as not added and its row stays unmarked.
int AddThroughWindow(const DEVICE_INFO& device) {
    DeviceOperations* operations = DeviceOperations::Get();
    return operations ? operations->AddDevice(device) : -1;
}

} // namespace

void CDeviceAddPage::slot_Onaddnew() {
    DeviceInfoPage page(this);
    page.Init(0, nullptr, false);
    if (page.exec() != QDialog::Accepted)
        return;
    FillManagedTable();
    ShowPassingTip(kAddedTip);
}

void CDeviceAddPage::slot_Onedit() {
    QTableWidget* table = ui->m_tableWidget;
    // With no current row currentRow() is -1 and item() gives null, so the one null test below
    // covers both an empty table and a missing selection.
    const QTableWidgetItem* first = table->item(table->currentRow(), 0);
    if (!first) {
        Prompt("Tip.Please select a device!", false);
        return;
    }
    // The first cell carries the device id under kIdRole. A record obtained from GetDevice has to
    // be given back with ReleaseDevice; null means that the id is no longer known, and there is
    // nothing to release.
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(first->data(kIdRole).toInt());
    if (!device)
        return;
    DeviceInfoPage page(this);
    page.Init(0, device, false);
    // Released ahead of exec(), so that one call serves both the accepted and the cancelled
    // dialog.
    DataCenter::ReleaseDevice(device);
    if (page.exec() == QDialog::Accepted)
        FillManagedTable();
}

void CDeviceAddPage::slot_Ondel() {
    QTableWidget* table = ui->m_tableWidget;
    const int row = table->currentRow();
    const QTableWidgetItem* first = table->item(row, 0);
    if (!first)
        return;
    // The id is copied out of the cell because the question below runs its own event loop; the
    // item pointer is not used after it.
    const int id = first->data(kIdRole).toInt();
    // The question names the device, so that the operator sees what goes.
    QString name;
    {
        // The inner block ends the life of this reference before the question opens, so it does
        // not last for as long as the operator thinks.
        DeviceRef device(DataCenter::GetInstance()->GetDevice(id));
        if (device)
            name = DeviceTitleName(*device);
    }
    TipsDlg tip(this);
    // The name is empty when the record is gone or has no title; the question is then asked
    // without one.
    const QString question = name.isEmpty() ? LanguageText("Tip.Are you sure to delete the device?")
                                            : LanguageText("Tip.Delete the device %1?").arg(name);
    if (tip.ShowTip(question, LanguageText("System.Prompt"), false, 0) == 1) {
        DataCenter* store = DataCenter::GetInstance();
        // Looked up a second time because the device may have disappeared while the question was
        // open; in that case nothing is logged or deleted.
        if (DEVICE_INFO* device = store->GetDevice(id)) {
            PostOperationLog(DeleteLogText(*device));
            // DeleteDevice works from this copy, which allows the stored record to be released
            // before the deletion starts.
            const DEVICE_INFO copy(*device);
            DataCenter::ReleaseDevice(device);
            if (DeviceOperations* operations = DeviceOperations::Get())
                operations->DeleteDevice(copy);
        }
    }
    // This also runs after a refusal. The selection returns to the same row number, which after a
    // deletion holds whatever device now stands there; selectRow ignores a number past the last
    // row.
    FillManagedTable();
    table->selectRow(row);
    slot_OnListSelected(row, 0);
}

// The address text is the search key and the data centre fills in the rest. The record is reset
// first because slot_OnaddSelected reuses one variable for many rows, and fields of the previous
// device would otherwise carry over.
bool CDeviceAddPage::DeviceOfFoundAddress(const QString& address, DEVICE_INFO* device) {
    *device = DEVICE_INFO();
    CopyTextField(device->Adress, sizeof device->Adress, address);
    return DataCenter::GetInstance()->FillDeviceFromSearch(device) == 0;
}

// The tick has to go as well as the flags: slot_OnaddSelected looks only at the check state, so a
// row left ticked would be added again on the next press.
void CDeviceAddPage::MarkFoundRowAdded(int row) {
    QTableWidget* table = ui->m_searchtableWidget;
    if (QTableWidgetItem* first = table->item(row, 0))
        first->setCheckState(Qt::Unchecked);
    for (int column = 0; column < kColumns; ++column) {
        if (QTableWidgetItem* item = table->item(row, column)) {
            item->setForeground(QColor(255, 0, 0));
            item->setSelected(false);
            // Having no flags also removes the enabled and user-checkable ones, so the operator
            // cannot tick the row again.
            item->setFlags(Qt::NoItemFlags);
        }
    }
}

void CDeviceAddPage::slot_OnaddSelected() {
    QTableWidget* table = ui->m_searchtableWidget;
    // The address finds the search answer and the row lets MarkFoundRowAdded recolour the right
    // line afterwards.
    QList<QPair<QString, int>> ticked; // address, row
    // The limit counts ticked rows, not table rows: with 600 ticked the loop ends after the 499th,
    // and this run leaves the other 101 alone.
    for (int row = 0; row < table->rowCount() && ticked.size() < kMaxAddRows; ++row) {
        const QTableWidgetItem* address = table->item(row, kAddressColumn);
        const QTableWidgetItem* first = table->item(row, 0);
        if (address && first && first->checkState() == Qt::Checked)
            ticked.append({address->text(), row});
    }
    if (ticked.isEmpty())
        return;

    int added = 0;
    DEVICE_INFO device;
    // A single device gets the full device dialog, filled from its search answer, with the address
    // standing in for a missing name.
    if (ticked.size() == 1) {
        if (!DeviceOfFoundAddress(ticked[0].first, &device))
            return;
        if (device.DevName[0] == '\0')
            CopyTextField(device.DevName, sizeof device.DevName, ticked[0].first);
        DeviceInfoPage page(this);
        page.Init(0, &device, true);
        if (page.exec() != QDialog::Accepted)
            return;
        // The dialog has stored the device and logged the add.
        MarkFoundRowAdded(ticked[0].second);
        // Brings this branch to the common end, where a count above zero refreshes the managed
        // table and shows the tip.
        added = 1;
    } else if (m_nCurFamily == kAllMakers && ui->m_ckAll->isChecked()) {
        // With all makers shown and select-all ticked no dialog appears: devices go into the group
        // selected on the page, with the login that the search answer supplied.
        for (const auto& entry : qAsConst(ticked)) {
            if (!DeviceOfFoundAddress(entry.first, &device))
                continue;
            device.OrgID = int32_t(m_nSelectedGroup);
            if (device.DevName[0] == '\0')
                CopyTextField(device.DevName, sizeof device.DevName, entry.first);
            // One failure does not stop the batch. The row keeps its tick and colour, so it can be
            // tried again.
            if (AddThroughWindow(device) != 0)
                continue;
            ++added;
            PostAddLog(device);
            MarkFoundRowAdded(entry.second);
        }
    } else {
        bool found = false;
        // Finds a device to prefill the shared dialog. If three rows are ticked and the first has
        // no answer any more, the dialog shows the second, and the loop below skips the first and
        // goes on with the other two.
        for (const auto& entry : qAsConst(ticked))
            if ((found = DeviceOfFoundAddress(entry.first, &device)))
                break;
        if (!found)
            return;
        CChangeDeviceNetWidget dialog(this);
        dialog.FillFromDevice(device);
        dialog.SetAddMode(0);
        if (dialog.exec() != QDialog::Accepted)
            return;
        for (const auto& entry : qAsConst(ticked)) {
            // Overwrites the record used for the dialog, so each device keeps its own search data
            // and takes only the group and login from the operator.
            if (!DeviceOfFoundAddress(entry.first, &device))
                continue;
            device.OrgID = dialog.m_groupId;
            // The lengths are those of the dialog's fields, so the user name and password fields
            // of DEVICE_INFO must not be smaller.
            std::memcpy(device.UserName, dialog.m_userName, sizeof dialog.m_userName);
            std::memcpy(device.PassWord, dialog.m_passWord, sizeof dialog.m_passWord);
            if (AddThroughWindow(device) != 0)
                continue;
            ++added;
            PostAddLog(device);
            MarkFoundRowAdded(entry.second);
        }
    }
    // With nothing added the table and the tip are left out; one success among several is enough
    // for both.
    if (added == 0)
        return;
    FillManagedTable();
    ShowPassingTip(kAddedTip);
}
