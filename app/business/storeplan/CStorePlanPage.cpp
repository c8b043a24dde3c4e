/*
 * Lets the operator choose which camera channels are recorded and at which times of the week, and
 * stores that choice. LoadStoragePlan copies the plan from the two backup managers into the page,
 * the edits stay in the page, and WritePlan copies them back and saves both managers. Channels
 * come in from the device tree: a click remembers the node, and a double-click adds it. Three
 * containers describe the same rows and must change together: the list widget, m_channels (what
 * gets saved) and m_cameraItems (rows by device id, for renames). AddRow fills them, and
 * slot_deleteChannel takes a row out of the last two. Signals of the main window rename or remove
 * rows when devices change.
 */
#include "CStorePlanPage.h"

#include "CCameraItem.h"
#include "CInitLanguage.h"
#include "CMyDeviceListModel.h"
#include "CStorePlanTable.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "CommandMessage.h"
#include "CommonHelpers.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "MainWindowLink.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Item data roles under which AddRow stores a row's device id and zero-based channel number;
// renaming and deleting read them back from the list item.
constexpr int kDeviceRole = 33;
constexpr int kChannelRole = 34;
constexpr int kVideoChannel = 2;
// The tree adds video channels alone, so rows of this type come from a loaded plan.
constexpr int kAlarmPort = 3;
// Operation-log entry: the notice event, kind event, sub-kind operation.
constexpr int kNoticeEvent = 5;
constexpr int kEventKind = 2;
constexpr int kOperationEntry = 10;

// Hands back the answer of ShowTip; slot_SaveStoragePlan takes 1 as consent.
int ShowPrompt(QWidget* parent, const char* key, bool hideCancel) {
    TipsDlg tip(parent);
    return tip.ShowTip(LanguageText(key), LanguageText("Prompt"), hideCancel, 0);
}

// The device's name, or its address when it has none.
QString DeviceLabel(const DEVICE_INFO& device) {
    const QString name = QString::fromUtf8(device.DevName);
    return name.isEmpty() ? QString::fromUtf8(device.Adress) : name;
}

// Channel numbers are stored from 0 and shown from 1: channel 0 of a device labelled Gate reads
// Gate_1.
QString RowText(const QString& deviceLabel, int channelNo) {
    return QObject::tr("%1_%2").arg(deviceLabel).arg(channelNo + 1);
}
} // namespace

// The order matters: BuildForm makes the widgets and layouts that the later steps use, and
// LoadStoragePlan needs the plan table and the interval items in place.
CStorePlanPage::CStorePlanPage(QWidget* parent) : QWidget(parent) {
    BuildForm();
    ApplyLayoutMetrics();
    m_planTable = new CStorePlanTable(this);
    // Goes into row 1, which BuildForm leaves free between the caption in row 0 and the settings
    // in row 2.
    m_tableLayout->addWidget(m_planTable, 1, 0, 1, 2);
    // Hidden, but still in use: LoadStoragePlan puts the stored settings into these fields and
    // WritePlan reads them back, so without them a save would lose those values.
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_lbPackInterval, m_cmbPlanPackettime, m_lbAlarmRdTime,
                                                           m_EditAlarmPacketTime, m_ckbOverWrite})
        hidden->hide();
    // A validator restrains typing, not setText, so a stored number outside 5 to 999 is still
    // taken over by LoadStoragePlan.
    m_EditAlarmPacketTime->setValidator(new QIntValidator(5, 999, m_EditAlarmPacketTime));

    // The view does not take ownership of the model, which is a shared instance.
    m_TreeDevice->setModel(CMyDeviceListModel::GetInstance());
    m_TreeDevice->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_TreeDevice->header()->setStretchLastSection(false);
    // LoadStoragePlan looks the stored interval up by its text, so these must be added first: 30
    // selects index 1, while 20 finds nothing and gives -1.
    m_cmbPlanPackettime->addItems(
        {QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60")});
    ApplySkin();

    connect(m_addCamera, &QToolButton::clicked, this, &CStorePlanPage::on_addCamera_clicked);
    connect(m_TreeDevice, &QTreeView::doubleClicked, this, &CStorePlanPage::slot_DbClickDeviceTree);
    connect(m_TreeDevice, &QTreeView::clicked, this, &CStorePlanPage::slot_ClickDeviceTree);
    connect(m_btnSavePlan, &QToolButton::clicked, this, &CStorePlanPage::slot_SaveStoragePlan);
    connect(m_btnCancel, &QToolButton::clicked, this, &CStorePlanPage::slot_CancelStoragePlan);
    // The window is known here as a plain QObject, so these connections go by signature text and
    // are checked at run time, not by the compiler. A changed parameter type on either side breaks
    // them with no more than a warning. Without a window the page still edits and saves, but does
    // not follow device changes.
    if (QObject* window = MainWindowLink::Window()) {
        connect(window, SIGNAL(sig_UpdateDevice(long)), this, SLOT(slot_UpdateDevice(long)));
        connect(window, SIGNAL(sig_DelDevice(long, long)), this, SLOT(slot_DelDevice(long, long)));
        connect(window, SIGNAL(sig_DelGroupOrg(long)), this, SLOT(slot_DelGroupOrg(long)));
        connect(this, SIGNAL(sig_SendBackUpProgressInfo(int)), window, SLOT(slot_SendBackUpProgress(int)));
    }
    LoadStoragePlan();
    ApplyTexts();
}

// The object names are more than labels: ApplySkin uses search, center, bottom and the two caption
// names as style sheet selectors, so renaming one here loses its style.
void CStorePlanPage::BuildForm() {
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);

    m_search = new QWidget(this);
    m_search->setObjectName(QStringLiteral("search"));
    auto* searchLayout = new QVBoxLayout(m_search);
    m_TreeDevice = new QTreeView(m_search);
    m_TreeDevice->setObjectName(QStringLiteral("m_TreeDevice"));
    m_TreeDevice->setHeaderHidden(true);
    m_addCamera = new QToolButton(m_search);
    m_addCamera->setObjectName(QStringLiteral("addCamera"));
    searchLayout->addWidget(m_TreeDevice);
    searchLayout->addWidget(m_addCamera);

    m_center = new QWidget(this);
    m_center->setObjectName(QStringLiteral("center"));
    auto* centerLayout = new QVBoxLayout(m_center);
    m_lbCamersApply = new QLabel(m_center);
    m_lbCamersApply->setObjectName(QStringLiteral("m_lbCamersApply"));
    m_cameraList = new QListWidget(m_center);
    m_cameraList->setObjectName(QStringLiteral("CameraList"));
    // Rows run left to right and wrap like tiles; Adjust lays them out again when the list is
    // resized.
    m_cameraList->setFlow(QListView::LeftToRight);
    m_cameraList->setWrapping(true);
    m_cameraList->setResizeMode(QListView::Adjust);
    // Made without a parent; centerLayout takes it over in addLayout below.
    m_tableLayout = new QGridLayout();
    m_tableLayout->setObjectName(QStringLiteral("table_layout"));
    m_lbRecordPlanTime = new QLabel(m_center);
    m_lbRecordPlanTime->setObjectName(QStringLiteral("m_lbRecordPlanTime"));
    m_tableLayout->addWidget(m_lbRecordPlanTime, 0, 0, 1, 2);
    auto* settings = new QHBoxLayout();
    m_lbPackInterval = new QLabel(m_center);
    m_lbPackInterval->setObjectName(QStringLiteral("m_lbPackInterval"));
    m_cmbPlanPackettime = new QComboBox(m_center);
    m_cmbPlanPackettime->setObjectName(QStringLiteral("m_cmbPlanPackettime"));
    m_lbAlarmRdTime = new QLabel(m_center);
    m_lbAlarmRdTime->setObjectName(QStringLiteral("m_lbAlarmRdTime"));
    m_EditAlarmPacketTime = new QLineEdit(m_center);
    m_EditAlarmPacketTime->setObjectName(QStringLiteral("m_EditAlarmPacketTime"));
    m_ckbOverWrite = new QCheckBox(m_center);
    m_ckbOverWrite->setObjectName(QStringLiteral("m_ckbOverWrite"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_lbPackInterval, m_cmbPlanPackettime, m_lbAlarmRdTime,
                                                      m_EditAlarmPacketTime, m_ckbOverWrite})
        settings->addWidget(w);
    settings->addStretch();
    m_tableLayout->addLayout(settings, 2, 0, 1, 2);
    centerLayout->addWidget(m_lbCamersApply);
    centerLayout->addWidget(m_cameraList, 1);
    centerLayout->addLayout(m_tableLayout);

    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("bottom"));
    m_bottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* bottomLayout = new QHBoxLayout(m_bottom);
    bottomLayout->addStretch();
    m_btnSavePlan = new QToolButton(m_bottom);
    m_btnSavePlan->setObjectName(QStringLiteral("m_btnSavePlan"));
    m_btnCancel = new QToolButton(m_bottom);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    bottomLayout->addWidget(m_btnSavePlan);
    bottomLayout->addWidget(m_btnCancel);

    // Default arrangement, with the tree on the right and the centre taking the spare width;
    // ApplyLayoutMetrics may swap the two.
    m_grid->addWidget(m_center, 0, 0, 2, 1);
    m_grid->addWidget(m_search, 0, 1, 2, 1);
    m_grid->addWidget(m_bottom, 2, 0, 1, 2);
    m_grid->setColumnStretch(0, 1);
    m_grid->setRowStretch(0, 1);
}

// Swaps tree and centre when m_leftRight is set. Adding a widget that is already in the grid moves
// it, so neither ends up there twice.
void CStorePlanPage::ApplyLayoutMetrics() {
    if (RuntimeState::GetInstance()->m_leftRight != 0) {
        m_grid->addWidget(m_search, 0, 0, 2, 1);
        m_grid->addWidget(m_center, 0, 1, 2, 1);
        // Stretch belongs to the column and not to the widget, so it has to follow the centre to
        // column 1.
        m_grid->setColumnStretch(0, 0);
        m_grid->setColumnStretch(1, 1);
    }
    // With the button hidden, a double-click in the tree is the way to add a camera.
    m_addCamera->hide();
}

void CStorePlanPage::ApplySkin() {
    const RuntimeState* skin = RuntimeState::GetInstance();
    const auto styleButton = [skin](QToolButton* button, const char* section) {
        int width = 0;
        int height = 0;
        button->setStyleSheet(skin->GetToolButtonStyle(QLatin1String(section), &width, &height, false, false,
                                                       QStringLiteral("PicSetting.Conf")));
        // A button gets a fixed size when the skin yields both measures; otherwise the layout
        // keeps deciding its size.
        if (width > 0 && height > 0)
            button->setFixedSize(width, height);
    };
    styleButton(m_addCamera, "Bus_addCamera");
    styleButton(m_btnSavePlan, "MainWig_Operate_Btn");
    styleButton(m_btnCancel, "MainWig_Operate_Btn");
    const QString file = QStringLiteral("OEMStyle.conf");
    // The selector keeps the background on the panel itself; a bare style would pass down to the
    // tree and the button inside it.
    m_search->setStyleSheet(QStringLiteral("QWidget#search{%1}")
                                .arg(skin->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), file)));
    // The centre stands on the skin's dark panel colour: its captions are written in white.
    m_center->setStyleSheet(
        QStringLiteral("QWidget#center{%1} QLabel#m_lbCamersApply, QLabel#m_lbRecordPlanTime{color:#FFFFFF;}")
            .arg(skin->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"), file)));
    m_bottom->setStyleSheet(QStringLiteral("QWidget#bottom{border-top:1px solid rgb(176, 176, 176);%1}")
                                .arg(skin->GetStyleValue(QStringLiteral("/MultiView/TAIL_BKGround"), file)));
}

void CStorePlanPage::ApplyTexts() {
    m_addCamera->setText(LanguageText("Storage.AddCamera"));
    m_lbCamersApply->setText(LanguageText("Storage.CamersApplied"));
    m_lbRecordPlanTime->setText(LanguageText("Storage.TimeApplied"));
    m_lbAlarmRdTime->setText(LanguageText("Storage.AlarmRecordingTime:"));
    m_ckbOverWrite->setText(LanguageText("Storage.OverwritedEnable"));
    m_btnSavePlan->setText(LanguageText("Storage.SavePlan"));
    m_btnCancel->setText(LanguageText("Storage.Cancel"));
}

// Rebuilds the whole page from what the two managers hold; used at start and by Cancel.
void CStorePlanPage::LoadStoragePlan() {
    // Clearing the list deletes its items and rows, so the row pointers in m_cameraItems have to
    // go with them.
    m_cameraList->clear();
    m_cameraItems.clear();
    m_channels.clear();
    DataCenter* store = DataCenter::GetInstance();
    CXmlBackUpManager* backup = store->GetBackupManager();
    // A stored interval that is none of the items selects nothing and is kept by the next save.
    m_cmbPlanPackettime->setCurrentIndex(m_cmbPlanPackettime->findText(QString::number(backup->PacketTime)));
    m_EditAlarmPacketTime->setText(QString::number(backup->Linkpackettime));
    m_ckbOverWrite->setChecked(backup->Cover);
    for (CXmlBackupChannel* c = backup->GetFirstChannel(); c; c = backup->GetNextChannel()) {
        DEVICE_INFO* device = store->GetDevice(c->DevID);
        // A channel whose device is no longer known gets no row and no entry in m_channels, so the
        // next save drops it from the plan.
        if (!device)
            continue;
        // The label is copied into the row's text, so the device can be released right after.
        AddRow(c->DevID, c->ChannelNo, c->channeltype, DeviceLabel(*device));
        DataCenter::ReleaseDevice(device);
    }

    // The loop below writes just the sections that are stored; the others stay as
    // GetSectionBuffer(true) hands them over.
    WeekSections& week = m_planTable->GetSectionBuffer(true);
    CXmlBackupPeriodTimeManager* periods = store->GetBackupPeriodManager();
    for (int day = 0; day < kPlanDays; ++day) {
        CXmlBackupWeek* stored = periods->FindWeek(day);
        if (!stored)
            continue;
        // Counts the sections filled, not the periods read, so empty periods leave no gap: stored
        // periods 0-0 and 28800-43200 put the second one into section 0. The limit keeps a day
        // with too many periods from writing past its sections.
        int counted = 0;
        for (CXmlBackupPeriod* p = stored->GetFirstPeriod(); p && counted < kDaySections; p = stored->GetNextPeriod()) {
            if (p->StartTime == p->EndTime)
                continue;
            week[day][counted++] = TimeSection::FromSeconds(p->StartTime, p->EndTime);
        }
    }
    m_planTable->SetPaintRect();
}

// Device id and channel number together identify a row; slot_deleteChannel matches by the same
// pair.
bool CStorePlanPage::IsChannelAdded(int deviceId, int channelNo) const {
    for (const PlanChannel& c : m_channels)
        if (c.deviceId == deviceId && c.channelNo == channelNo)
            return true;
    return false;
}

// Enters the row in all three containers. It does not look for duplicates; on_addCamera_clicked
// does that before calling.
CCameraItem* CStorePlanPage::AddRow(int deviceId, int channelNo, int channelType, const QString& deviceName) {
    auto* item = new QListWidgetItem();
    auto* row = new CCameraItem(m_cameraList, item);
    // removeItem is overloaded, hence QOverload. The row emits it before its list item is freed,
    // so the slot can still read the item's data.
    connect(row, QOverload<QListWidgetItem*>::of(&CCameraItem::removeItem), this, &CStorePlanPage::slot_deleteChannel);
    row->SetText(RowText(deviceName, channelNo));
    // The list does not ask the row widget for its size; without this hint the item would be sized
    // by its own empty text.
    item->setSizeHint(QSize(153, 28));
    item->setData(kDeviceRole, deviceId);
    item->setData(kChannelRole, channelNo);
    // The item must be in the list before setItemWidget, which has to find its index there.
    m_cameraList->addItem(item);
    m_cameraList->setItemWidget(item, row);
    m_channels.append({deviceId, channelNo, channelType});
    m_cameraItems.insert(deviceId, row);
    return row;
}

void CStorePlanPage::slot_ClickDeviceTree(const QModelIndex& index) {
    // Reset first, so that a click on an index without a node does not leave the previous choice
    // to be added.
    m_selectedNode = SelectedNode();
    // The model passes the node's address as a number; missing data reads as 0 and thus as a null
    // pointer. The fields are copied out, so no pointer into the tree is kept.
    const auto* node = reinterpret_cast<const Tree_Item_Node*>(index.data(kTreeNodeRole).toLongLong());
    if (node)
        m_selectedNode = {node->kind, node->id, node->channel};
}

void CStorePlanPage::slot_DbClickDeviceTree(const QModelIndex& index) {
    // Sets the selection from this very index, so the add does not depend on an earlier clicked
    // signal.
    slot_ClickDeviceTree(index);
    on_addCamera_clicked();
}

// Adds the remembered node as a video channel. Groups and unknown devices are ignored, and a
// channel already in the plan brings a prompt instead of a second row.
void CStorePlanPage::on_addCamera_clicked() {
    const SelectedNode node = m_selectedNode;
    if (node.kind < 0 || node.kind == Tree_Item_Node::Group)
        return;
    DataCenter* store = DataCenter::GetInstance();
    DEVICE_INFO* device = store->GetDevice(node.id);
    if (!device)
        return;
    // -1 means there is nothing to add. A channel node brings its own number, a device node of
    // DevType 2 or 3 stands for its channel 0, and other device nodes leave -1. Each way out from
    // here on must release the device.
    int channelNo = -1;
    if (node.kind == Tree_Item_Node::Channel)
        channelNo = node.channel;
    else if (node.kind == Tree_Item_Node::Device && (device->DevType == 2 || device->DevType == 3))
        channelNo = 0;
    if (channelNo < 0) {
        DataCenter::ReleaseDevice(device);
        return;
    }
    if (IsChannelAdded(node.id, channelNo)) {
        // Released before the prompt, so the device is not held while the operator reads it.
        DataCenter::ReleaseDevice(device);
        ShowPrompt(this, "Tip.This channel has been added!", true);
        return;
    }
    AddRow(node.id, channelNo, kVideoChannel, DeviceLabel(*device));
    DataCenter::ReleaseDevice(device);
}

// Updates m_channels and m_cameraItems but leaves the item in the list: the caller takes it off
// and frees it afterwards, since its data is needed here.
void CStorePlanPage::slot_deleteChannel(QListWidgetItem* item) {
    const int deviceId = item->data(kDeviceRole).toInt();
    const int channelNo = item->data(kChannelRole).toInt();
    for (int i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i].deviceId == deviceId && m_channels[i].channelNo == channelNo) {
            m_channels.removeAt(i);
            break;
        }
    }
    // Only the removed row goes; the device's other rows keep following its renames.
    for (auto it = m_cameraItems.find(deviceId); it != m_cameraItems.end() && it.key() == deviceId; ++it) {
        // The rows of one device share a key, so the item pointer tells them apart. Erasing
        // invalidates the iterator, which is why the loop ends there.
        if ((*it)->Item() == item) {
            m_cameraItems.erase(it);
            break;
        }
    }
}

// Renames each row of the device. The label is built anew from the device's current name and the
// channel number kept in the item; if the device cannot be found, the rows keep their old text.
void CStorePlanPage::slot_UpdateDevice(long deviceId) {
    const int id = int(deviceId);
    for (auto it = m_cameraItems.find(id); it != m_cameraItems.end() && it.key() == id; ++it) {
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(id);
        if (!device)
            return;
        CCameraItem* row = *it;
        if (QListWidgetItem* item = row->Item())
            row->SetText(RowText(DeviceLabel(*device), item->data(kChannelRole).toInt()));
        DataCenter::ReleaseDevice(device);
    }
}

// The second parameter is unused, but the signature has to match the window's signal.
void CStorePlanPage::slot_DelDevice(long deviceId, long) {
    const int id = int(deviceId);
    RemoveRows([id](int device) { return device == id; });
}

// Rows do not know their group, so the id is no help; instead every row whose device the store no
// longer finds is removed. This relies on the store having dropped the devices before the signal
// arrives.
void CStorePlanPage::slot_DelGroupOrg(long) {
    DataCenter* store = DataCenter::GetInstance();
    RemoveRows([store](int device) { return !DeviceRef(store->GetDevice(device)); });
}

void CStorePlanPage::RemoveRows(const std::function<bool(int deviceId)>& gone) {
    // Runs from the last row to the first because taking a row moves the later ones up: with rows
    // 0, 1 and 2, removing 1 turns 2 into 1, which has already been checked.
    for (int row = m_cameraList->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = m_cameraList->item(row);
        if (!gone(item->data(kDeviceRole).toInt()))
            continue;
        // Must come before the delete, as it reads the item's data.
        slot_deleteChannel(item);
        // takeItem gives up ownership, so the item has to be deleted here.
        delete m_cameraList->takeItem(row);
    }
}

void CStorePlanPage::slot_CancelStoragePlan() {
    // Edits stay in the page until WritePlan copies them to the managers, so loading again
    // discards them.
    LoadStoragePlan();
}

// Replaces the managers' channels and weeks with the page's and saves both. The second save is
// tried even when the first fails; the result is true when both return 0.
bool CStorePlanPage::WritePlan() {
    DataCenter* store = DataCenter::GetInstance();
    CXmlBackUpManager* backup = store->GetBackupManager();
    // With nothing selected the text is empty and would be stored as 0, so the old interval is
    // left alone.
    if (m_cmbPlanPackettime->currentIndex() >= 0)
        backup->PacketTime = m_cmbPlanPackettime->currentText().toInt();
    backup->Linkpackettime = m_EditAlarmPacketTime->text().toInt();
    backup->Cover = m_ckbOverWrite->isChecked();
    backup->ClearChannels();
    // Stored names keep the zero-based number: the row shown as Gate_1 is saved as Channel0.
    // Entries of any type other than the two below are not written.
    for (const PlanChannel& c : qAsConst(m_channels)) {
        if (c.channelType == kVideoChannel)
            backup->AddChannel(c.deviceId, c.channelNo, QStringLiteral("Channel%1").arg(c.channelNo).toUtf8(),
                               kVideoChannel);
        else if (c.channelType == kAlarmPort)
            backup->AddChannel(c.deviceId, c.channelNo, QStringLiteral("Port%1").arg(c.channelNo).toUtf8(), kAlarmPort);
    }
    const bool channelsWritten = backup->SaveFile() == 0;

    CXmlBackupPeriodTimeManager* periods = store->GetBackupPeriodManager();
    periods->ClearWeeks();
    const WeekSections& sections = m_planTable->GetSectionBuffer(false);
    for (int day = 0; day < kPlanDays; ++day) {
        // Each day gets its entry, even one without periods.
        CXmlBackupWeek* week = periods->AddWeek(day);
        for (int s = 0; s < kDaySections; ++s) {
            const int begin = sections[day][s].BeginSeconds();
            const int end = sections[day][s].EndSeconds();
            // Empty and reversed sections are skipped: 28800 to 43200 is stored, 0 to 0 is not.
            // The section's index serves as the period's id, and an id the day already has is not
            // added again.
            if (end > begin && !week->FindPeriod(s))
                week->AddPeriod(s, 2, begin, end);
        }
    }
    const bool periodsWritten = periods->SaveFile() == 0;
    return channelsWritten && periodsWritten;
}

void CStorePlanPage::slot_SaveStoragePlan() {
    if (!WritePlan()) {
        ShowPrompt(this, "Tip.Save failed!", true);
        return;
    }
    // Cancel is offered here, so the operator can keep the new plan without a restart; the log
    // entry below is posted either way, but not after a failed save.
    if (ShowPrompt(this, "Tip.Restart the backup progress to use the configure?", false) == 1)
        emit sig_SendBackUpProgressInfo(4);
    PostLogEntry();
}

void CStorePlanPage::PostLogEntry() {
    CommandMessage entry;
    entry.code = kNoticeEvent;
    entry.kind = kEventKind;
    entry.param2 = kOperationEntry;
    // Seconds since the start of 1970, UTC.
    entry.param7 = int32_t(QDateTime::currentSecsSinceEpoch());
    CopyTextField(entry.text, sizeof entry.text, LanguageText("Tip.Edit backup configure!"));
    RuntimeState::GetInstance()->PostEvent(entry);
}
