// The log search tab of the alarm notice panel and its device list.
#include "AppPaths.h"
#include "CAlarmNoticeWidget.h"
#include "CPictureButton.h"
#include "DeviceRef.h"
#include "NoticeTexts.h"
#include "TipsDlg.h"
#include "UserListDocument.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>

#include <vector>

namespace {

const QString kAdmin = QStringLiteral("admin");

// Inserts above the rows already there, so the last row added ends on top. The cells carry no
// notice id, so slot_CellClicked ignores a click on them.
void AddTopRow(QTableWidget* table, const QString& time, const QString& description, bool redTime) {
    table->insertRow(0);
    auto* timeItem = new QTableWidgetItem(time);
    if (redTime)
        timeItem->setForeground(Qt::red);
    table->setItem(0, 0, timeItem);
    table->setItem(0, 1, new QTableWidgetItem(description));
}

QString FullTime(int64_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Runs from the constructor, after BuildForm has made the widgets. The combo box signals are
// connected only after the lists are filled, since the first addItem already changes the current
// index and would call slot_cmgTypeChange half way through.
void CAlarmNoticeWidget::SetUpSearch() {
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->addButton(m_radioAlarm, 0);
    m_modeGroup->addButton(m_radioOperate, 1);
    m_radioAlarm->setChecked(true);
    connect(m_modeGroup, &QButtonGroup::idClicked, this, &CAlarmNoticeWidget::slot_btnSearchInfo);
    m_radioAlarm->setText(Tr("Alarm.AlarmInfo"));
    m_radioOperate->setText(Tr("Alarm.SysInfo"));
    // setChecked does not emit idClicked, so the mode is set here to match the checked button.
    m_searchMode = 0;

    FillUserList();

    for (int type = 0; type <= 7; ++type)
        m_cmbAlarmType->addItem(AlarmTypeText(type), type);
    m_cmbAlarmType->setCurrentIndex(0);
    // Must agree with type 0 chosen above: it tells which of a device's two channel counts the
    // channel list stands for.
    m_channelKind = 0;

    const QDate today = QDate::currentDate();
    m_timeBeg->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_timeEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));

    DataCenter* store = DataCenter::GetInstance();
    // Each device is given back with ReleaseDevice after its last use; an early exit from the loop
    // would have to do so too.
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        m_cmbDevice->addItem(DeviceText(*device), device->ID);
        m_deviceNames.insert(device->ID, DeviceText(*device));
        DataCenter::ReleaseDevice(device);
    }

    connect(m_cmbDevice, QOverload<int>::of(&QComboBox::activated), this, &CAlarmNoticeWidget::slot_cmbDevChange);
    connect(m_cmbAlarmType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CAlarmNoticeWidget::slot_cmgTypeChange);
    m_lbUser->setText(Tr("Alarm.User"));
    m_lbAlarmType->setText(Tr("Alarm.AlarmType"));
    m_lbDevice->setText(Tr("Alarm.Device"));
    m_lbChannel->setText(Tr("Alarm.ChannelNo"));
    m_lbStartTime->setText(Tr("Alarm.StartTime"));
    m_lbEndTime->setText(Tr("Alarm.EndTime"));
    m_btSearch->setText(Tr("Alarm.Search"));
}

// Only admin, in any letter case, gets a choice of users. For others the box is hidden and left
// empty, which SearchUser turns into an empty name.
void CAlarmNoticeWidget::FillUserList() {
    m_cmbUser->clear();
    if (!QDir(AppPaths::ProgramFolder() + QStringLiteral("/../User")).exists()) {
        Prompt("Tip.Can't find the user!");
        return;
    }
    DataCenter* store = DataCenter::GetInstance();
    if (store->GetCurrentUserName().toLower().compare(kAdmin, Qt::CaseInsensitive) != 0) {
        m_cmbUser->hide();
        m_lbUser->hide();
        return;
    }
    m_cmbUser->show();
    m_lbUser->show();
    m_cmbUser->addItem(kAdmin);
    UserListDocument* users = store->GetUserList();
    UserListEntry entry;
    // Both calls return 0 as long as they find a user. The list already begins with admin, so that
    // name is skipped here.
    for (int found = users->GetFirstUser(&entry); found == 0; found = users->GetNextUser(&entry, false)) {
        const QString name = QString::fromUtf8(entry.UserName);
        if (name.compare(kAdmin, Qt::CaseInsensitive) != 0)
            m_cmbUser->addItem(name);
    }
}

// The mode is the id of the clicked button, 0 for alarms and 1 for operations. It is kept in
// m_searchMode, from which slot_btnSearchClicked picks the query. The device box stays visible in
// both modes and is only disabled.
void CAlarmNoticeWidget::slot_btnSearchInfo(int mode) {
    const bool alarm = mode == 0;
    m_lbAlarmType->setVisible(alarm);
    m_cmbAlarmType->setEnabled(alarm);
    m_cmbAlarmType->setVisible(alarm);
    m_cmbDevice->setEnabled(alarm);
    m_lbChannel->setVisible(alarm);
    m_cmbChannel->setEnabled(alarm);
    m_cmbChannel->setVisible(alarm);
    widget_3->setVisible(alarm);
    m_searchMode = mode;
}

// Appends without clearing, so callers clear the list first. An item shows the channel from 1 and
// holds it from 0: a count of 4 gives 1 to 4 with data 0 to 3. With a count of 0 the list stays
// empty at index -1, and SearchAlarmLog then asks for channel -1.
void CAlarmNoticeWidget::FillChannels(int deviceIndex, bool videoChannels) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(m_cmbDevice->itemData(deviceIndex).toInt())};
    if (!device)
        return;
    const int count = videoChannels ? device->TotalChannel : device->AlarmChannel;
    for (int channel = 0; channel < count; ++channel)
        m_cmbChannel->addItem(QString::number(channel + 1), channel);
    m_cmbChannel->setCurrentIndex(0);
}

void CAlarmNoticeWidget::slot_cmbDevChange(int index) {
    m_cmbChannel->clear();
    if (index >= 0)
        FillChannels(index, m_channelKind != 0);
}

void CAlarmNoticeWidget::ShowChannelWidgets(int alarmType) {
    const bool channel = !IsDeviceWideAlarm(alarmType);
    m_lbChannel->setVisible(channel);
    m_cmbChannel->setVisible(channel);
}

// Only a step between type 0 and the other types needs a new list, as type 0 uses AlarmChannel and
// the rest use TotalChannel. Going from 1 to 3 keeps the list and the chosen channel; going from 0
// to 2 refills it.
void CAlarmNoticeWidget::slot_cmgTypeChange(int index) {
    const int type = m_cmbAlarmType->itemData(index).toInt();
    ShowChannelWidgets(type);
    if ((type == 0) == (m_channelKind == 0))
        return;
    m_cmbChannel->clear();
    if (m_cmbDevice->currentIndex() >= 0)
        FillChannels(m_cmbDevice->currentIndex(), type != 0);
    // Updated even with no device chosen, so that a device picked later fills the list with the
    // right count.
    m_channelKind = type;
}

int CAlarmNoticeWidget::FindDeviceIndex(long deviceId) const {
    return m_cmbDevice->findData(int(deviceId));
}

void CAlarmNoticeWidget::slot_addDevice(long deviceId) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(int(deviceId))};
    if (device && FindDeviceIndex(deviceId) == -1) {
        m_cmbDevice->addItem(DeviceText(*device), int(deviceId));
        m_deviceNames.insert(deviceId, DeviceText(*device));
    }
}

void CAlarmNoticeWidget::slot_delDevice(long deviceId, long /*unused*/) {
    const int index = FindDeviceIndex(deviceId);
    if (index >= 0)
        m_cmbDevice->removeItem(index);
    m_deviceNames.remove(deviceId);
    DataCenter::GetInstance()->GetLogDatabase()->DeleteAlarmsOfDevice(int32_t(deviceId));
}

void CAlarmNoticeWidget::slot_UpDateDevice(long deviceId) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(int(deviceId))};
    if (!device)
        return;
    // A device coming online changes nothing of the list unless it is the one chosen: thousands of
    // logins at a sign-in need no search of the list each.
    const QString text = DeviceText(*device);
    // m_deviceNames holds the text last put into the list, so a lookup by id can stand in for the
    // linear findData.
    if (m_deviceNames.value(deviceId) == text && m_cmbDevice->currentData().toInt() != int(deviceId))
        return;
    const int index = FindDeviceIndex(deviceId);
    if (index >= 0) {
        m_cmbDevice->setItemText(index, text);
        m_deviceNames.insert(deviceId, text);
    }
    // The chosen device may have another number of channels now, so its channels are read again,
    // which puts the choice back to the first. In an empty list both indexes are -1 and the
    // channel list is only cleared.
    if (index == m_cmbDevice->currentIndex())
        slot_cmbDevChange(index);
}

void CAlarmNoticeWidget::slot_btnSearchClicked() {
    m_tableAlarm->clearContents();
    m_tableAlarm->setRowCount(0);
    if (m_searchMode == 0)
        SearchAlarmLog();
    else
        SearchOperationLog();
}

// Both times are cut to 32 bits of seconds and so lie between 0 and 4294967295. A start one second
// before 1970 becomes 4294967295 and fails the test, as do equal times. The two values are written
// in either case.
bool CAlarmNoticeWidget::ReadRange(int64_t* begin, int64_t* end) const {
    *begin = int64_t(uint32_t(m_timeBeg->dateTime().toSecsSinceEpoch()));
    *end = int64_t(uint32_t(m_timeEnd->dateTime().toSecsSinceEpoch()));
    return *begin < *end;
}

QString CAlarmNoticeWidget::SearchUser() const {
    return m_cmbUser->currentIndex() >= 0 ? m_cmbUser->currentText() : QString();
}

void CAlarmNoticeWidget::Prompt(const char* key) {
    TipsDlg tip;
    tip.ShowTip(Tr(key), Tr("System.Prompt"), true, 0);
}

void CAlarmNoticeWidget::SearchAlarmLog() {
    int64_t begin = 0;
    int64_t end = 0;
    // Read first but reported last: a missing device or type is prompted before a wrong range, and
    // only one prompt comes up.
    const bool rangeOk = ReadRange(&begin, &end);
    if (m_cmbDevice->currentIndex() < 0) {
        Prompt("Tip.Please select one device!");
        return;
    }
    if (m_cmbAlarmType->currentIndex() < 0) {
        Prompt("Tip.Please select the search alarm type!");
        return;
    }
    if (!rangeOk) {
        Prompt("Tip.Please make sure the search time is right!");
        return;
    }
    // The query gets a plain pointer to this buffer, so its size and rowLimit must stay the same.
    std::vector<NoticeRecord> results(kSearchRows);
    AlarmLogQuery query;
    query.userName = SearchUser();
    query.deviceId = m_cmbDevice->currentData().toInt();
    query.channel = m_cmbChannel->currentIndex() >= 0 ? m_cmbChannel->currentData().toInt() : -1;
    query.alarmType = m_cmbAlarmType->currentData().toInt();
    query.startTime = begin;
    query.endTime = end;
    query.rowLimit = kSearchRows;
    query.results = results.data();
    const int32_t rows = DataCenter::GetInstance()->GetLogDatabase()->QueryAlarms(query);
    if (rows < 1) {
        Prompt("Tip.No log info!");
        return;
    }
    const QString typeText = m_cmbAlarmType->currentText();
    const bool withChannel = !IsDeviceWideAlarm(query.alarmType);
    // The second limit keeps the index inside results even if rows were larger than kSearchRows. A
    // record whose device cannot be found gets no row.
    for (int32_t i = 0; i < rows && i < kSearchRows; ++i) {
        const NoticeRecord& found = results[size_t(i)];
        const DeviceRef device{DataCenter::GetInstance()->GetDevice(found.deviceId)};
        if (!device)
            continue;
        AddTopRow(m_tableAlarm, FullTime(found.time),
                  AlarmDescription(DeviceText(*device), found.channel, withChannel, typeText), true);
    }
}

void CAlarmNoticeWidget::SearchOperationLog() {
    int64_t begin = 0;
    int64_t end = 0;
    if (!ReadRange(&begin, &end)) {
        Prompt("Tip.Please make sure the search time is right!");
        return;
    }
    std::vector<NoticeRecord> records(kSearchRows);
    // Each entry points at the record of the same index, so a result has its text in entries and
    // its time in records. Neither vector may be resized after this, or the pointers handed to the
    // query would dangle.
    std::vector<OperationEntry> entries(kSearchRows);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].record = &records[i];
    OperationLogQuery query;
    query.userName = SearchUser();
    query.startTime = begin;
    query.endTime = end;
    query.results = entries.data();
    query.rowLimit = kSearchRows;
    const int32_t rows = DataCenter::GetInstance()->GetLogDatabase()->QueryOperations(query);
    if (rows < 1) {
        Prompt("Tip.No log info!");
        return;
    }
    for (int32_t i = 0; i < rows && i < kSearchRows; ++i)
        AddTopRow(m_tableAlarm, FullTime(records[size_t(i)].time), QString::fromUtf8(entries[size_t(i)].text), false);
}
