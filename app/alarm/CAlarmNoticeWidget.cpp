/*
 * Runs the notice panel, which lists live notices by tab and acknowledges one when its row is
 * clicked. Incoming ids are read from the shared record pool, shown if the open tab takes them,
 * logged, and kept in one of two lists, from which RebuildTable refills the table on a tab change
 * or when the panel is shown. Once a list reaches kPruneAt entries, a worker thread gives some of
 * the records back to the pool. Each list has its own mutex against that worker, which touches no
 * widgets.
 */
#include "CAlarmNoticeWidget.h"

#include "CPictureButton.h"
#include "CommonHelpers.h"
#include "DeviceRef.h"
#include "NoticeTexts.h"
#include "RuntimeState.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item data of a notice row's time cell: the record id, and the notice's time, type, device and
// channel that the id must still name.
constexpr int kNoticeIdRole = Qt::UserRole + 1;
constexpr int kNoticeStampRole = Qt::UserRole + 2;

const QString kOemStyle = QStringLiteral("OEMStyle.conf");

QString Hms(int64_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm:ss"));
}

QToolButton* TabButton(QWidget* parent, const char* name, const char* key) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setText(Tr(key));
    return button;
}

// The object names are what style sheet rules select by, such as QWidget#widget_2 in ApplySkin.
template <class W> W* Named(QWidget* parent, const char* name) {
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// BuildForm comes first because the calls after it use the widgets it makes. The worker only gets
// its function here; the two insert slots start it.
CAlarmNoticeWidget::CAlarmNoticeWidget(QWidget* parent) : CTitleDialog(parent) {
    BuildForm();
    resize(660, 350);
    setWindowTitle(Tr("Alarm.Show Information"));
    SetWndTitle(Tr("Alarm.Show Information"));

    m_tableAlarm->setColumnCount(2);
    m_tableAlarm->setRowCount(0);
    m_tableAlarm->setHorizontalHeaderLabels({Tr("Alarm.Alarm time"), Tr("Alarm.Event Description")});
    m_tableAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableAlarm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableAlarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableAlarm->setAlternatingRowColors(true);
    m_tableAlarm->horizontalHeader()->setStretchLastSection(true);
    m_tableAlarm->verticalHeader()->setMinimumSectionSize(21);
    m_tableAlarm->verticalHeader()->setDefaultSectionSize(21);
    m_tableAlarm->setColumnWidth(0, 150);

    m_tabGroup = new QButtonGroup(this);
    QToolButton* const tabs[] = {m_btnDyDetect,   m_btnOutAlarm, m_btnvideoLose,
                                 m_btnOtherAlarm, m_btnSysInfo,  m_btnSearch};
    // The ids are the tab numbers that TabShows and RebuildTable switch on, so the order of the
    // array cannot change without them.
    for (int id = 0; id < 6; ++id)
        m_tabGroup->addButton(tabs[id], id);
    m_btnDyDetect->setChecked(true);

    ApplySkin();
    connect(m_tabGroup, &QButtonGroup::idClicked, this, &CAlarmNoticeWidget::slot_ChangeBtnSelect);
    connect(m_tableAlarm, &QTableWidget::cellClicked, this, &CAlarmNoticeWidget::slot_CellClicked);
    connect(m_btSearch, &QToolButton::clicked, this, &CAlarmNoticeWidget::slot_btnSearchClicked);
    m_curTab = 0;
    SetUpSearch();
    m_worker.SetThreadFunc(&CAlarmNoticeWidget::PruneNotices, this);
}

// The worker uses this object's lists and mutexes, so it has to finish before the members are
// destroyed.
CAlarmNoticeWidget::~CAlarmNoticeWidget() {
    // Records still listed stay out of the pool; the pool itself goes with the program.
    m_worker.wait();
}

void CAlarmNoticeWidget::BuildForm() {
    // Made without a parent; adding it to the content layout at the end of this method gives it
    // one, and with it an owner.
    m_form = new QWidget();
    m_form->setObjectName(QStringLiteral("CAlarmNoticeForm"));
    auto* layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topWiget = Named<QWidget>(m_form, "topWiget");
    auto* tabLayout = new QHBoxLayout(topWiget);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    m_btnDyDetect = TabButton(topWiget, "m_btnDyDetect", "Alarm.DynamicDetect");
    m_btnOutAlarm = TabButton(topWiget, "m_btnOutAlarm", "Alarm.OutAlarm");
    m_btnvideoLose = TabButton(topWiget, "m_btnvideoLose", "Alarm.VideoLose");
    m_btnOtherAlarm = TabButton(topWiget, "m_btnOtherAlarm", "Alarm.OtherAlarm");
    m_btnSysInfo = TabButton(topWiget, "m_btnSysInfo", "Alarm.SysInfo");
    m_btnSearch = TabButton(topWiget, "m_btnSearch", "Alarm.InfoSearch");
    for (QToolButton* button :
         {m_btnDyDetect, m_btnOutAlarm, m_btnvideoLose, m_btnOtherAlarm, m_btnSysInfo, m_btnSearch})
        tabLayout->addWidget(button);
    tabLayout->addStretch(1);
    layout->addWidget(topWiget);

    widget_2 = Named<QWidget>(m_form, "widget_2");
    BuildSearchForm(widget_2);
    layout->addWidget(widget_2);

    m_tableAlarm = Named<QTableWidget>(m_form, "m_tableAlarm");
    layout->addWidget(m_tableAlarm, 1);
    widget_3 = Named<QWidget>(m_form, "widget_3");
    widget_3->setMinimumHeight(6);
    layout->addWidget(widget_3);
    // The panel keeps its own size; the form takes what it is given rather than widening it.
    m_form->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ContentLayout()->addWidget(m_form);
}

void CAlarmNoticeWidget::BuildSearchForm(QWidget* form) {
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(6, 4, 6, 4);
    m_radioAlarm = Named<QRadioButton>(form, "m_radioAlarm");
    m_radioOperate = Named<QRadioButton>(form, "m_radioOperate");
    m_btSearch = Named<CPictureButton>(form, "m_btSearch");
    grid->addWidget(m_radioAlarm, 0, 0, 1, 2);
    grid->addWidget(m_radioOperate, 0, 2, 1, 2);
    grid->addWidget(m_btSearch, 0, 5);
    m_lbUser = Named<QLabel>(form, "m_lbUser");
    m_cmbUser = Named<QComboBox>(form, "m_cmbUser");
    m_lbAlarmType = Named<QLabel>(form, "m_lbAlarmType");
    m_cmbAlarmType = Named<QComboBox>(form, "m_cmbAlarmType");
    m_lbDevice = Named<QLabel>(form, "m_lbDevice");
    m_cmbDevice = Named<QComboBox>(form, "m_cmbDevice");
    m_lbChannel = Named<QLabel>(form, "m_lbChannel");
    m_cmbChannel = Named<QComboBox>(form, "m_cmbChannel");
    QWidget* const row1[] = {m_lbUser,   m_cmbUser,   m_lbAlarmType, m_cmbAlarmType,
                             m_lbDevice, m_cmbDevice, m_lbChannel,   m_cmbChannel};
    // These eight widgets set the width of the grid, to which the spans of the time row add up: 1
    // + 3 + 1 + 3.
    for (int column = 0; column < 8; ++column)
        grid->addWidget(row1[column], 1, column);
    m_lbStartTime = Named<QLabel>(form, "m_lbStartTime");
    m_timeBeg = Named<QDateTimeEdit>(form, "m_timeBeg");
    m_lbEndTime = Named<QLabel>(form, "m_lbEndTime");
    m_timeEnd = Named<QDateTimeEdit>(form, "m_timeEnd");
    for (QDateTimeEdit* edit : {m_timeBeg, m_timeEnd})
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    grid->addWidget(m_lbStartTime, 2, 0);
    grid->addWidget(m_timeBeg, 2, 1, 1, 3);
    grid->addWidget(m_lbEndTime, 2, 4);
    grid->addWidget(m_timeEnd, 2, 5, 1, 3);
}

void CAlarmNoticeWidget::ApplySkin() {
    RuntimeState* state = RuntimeState::GetInstance();
    state->ApplyPictureButtonSkin(m_btSearch, QStringLiteral("UIInside_Operate_Chk"),
                                  QStringLiteral("PicSetting.Conf"));
    // Type 0 gets the fixed colours below; any other type takes the background from the OEM style
    // file. The tab bar reads that file in both cases.
    if (state->GetOEMType() != 0)
        widget_2->setStyleSheet(QStringLiteral("QToolButton{border:0px;} QWidget#widget_2{%1}")
                                    .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), kOemStyle)));
    else
        widget_2->setStyleSheet(
            QStringLiteral("QToolButton{border:0px;} QWidget#widget_2{background-color:rgb(241,242,243);"
                           "border-top:1px solid rgb(210,210,210);border-bottom:1px solid rgb(210,210,210);}"));
    topWiget->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget"), kOemStyle) +
                            state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget"), kOemStyle));
}

// Spreads the alarm kinds 0 to 7 over tabs 0 to 3 so that each is shown on exactly one; kind 2 and
// kinds 4 to 7 share tab 3. Another kind is on none of them, and tabs 4 and 5 take no alarm rows.
bool CAlarmNoticeWidget::TabShows(int tab, int kind) {
    switch (tab) {
    case 0:
        return kind == 1;
    case 1:
        return kind == 0;
    case 2:
        return kind == 3;
    case 3:
        return kind == 2 || (kind >= 4 && kind <= 7);
    default:
        return false;
    }
}

// Uses the notice in two forms: the local copy is shown and logged, while the pointer to the pool
// record goes into m_alarms, so that RebuildTable later finds the current read flag. The alarm is
// logged whichever tab is open.
void CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe(long noticeId) {
    NoticeRecord notice;
    NoticeRecord* record = RuntimeState::GetInstance()->ReadNoticeRecord(uint32_t(noticeId), &notice);
    if (!record)
        return;
    if (TabShows(m_curTab, notice.noticeType))
        InsertAlarmRow(notice);
    DataCenter::GetInstance()->GetLogDatabase()->InsertAlarm(notice);
    // Taken only after the table and database work, so that the worker is not held up by them.
    std::lock_guard<std::mutex> locker(m_alarmMutex);
    m_alarms.push_back(record);
    // No second run is started while one is under way; if the list is still long enough
    // afterwards, the next notice starts one. A worker started here waits for the mutex until this
    // slot lets it go.
    if (m_alarms.size() >= size_t(kPruneAt) && !m_worker.isRunning()) {
        ++m_pruneRuns;
        m_worker.start();
    }
}

void CAlarmNoticeWidget::slot_InsertOneSysInfo(long noticeId, QString text) {
    NoticeRecord notice;
    NoticeRecord* record = RuntimeState::GetInstance()->ReadNoticeRecord(uint32_t(noticeId), &notice);
    if (!record)
        return;
    if (m_curTab == 4)
        InsertNoticeRow(notice, text);
    OperationEntry entry;
    entry.record = record;
    CopyTextField(entry.text, sizeof entry.text, text);
    if (notice.noticeType == kOperationNoticeKind) {
        OperationEntry logged = entry;
        // The database gets the local copy, while the list entry keeps the pool record. This
        // pointer is good only until the slot returns.
        logged.record = &notice;
        DataCenter::GetInstance()->GetLogDatabase()->InsertOperation(logged);
    }
    std::lock_guard<std::mutex> locker(m_operationMutex);
    m_operations.push_back(entry);
    if (m_operations.size() >= size_t(kPruneAt) && !m_worker.isRunning()) {
        ++m_pruneRuns;
        m_worker.start();
    }
}

// A device that cannot be found leaves the description empty, but the row is still added.
// RebuildTable calls this with m_alarmMutex held, and that mutex is not recursive, so nothing here
// may lock it.
void CAlarmNoticeWidget::InsertAlarmRow(const NoticeRecord& notice) {
    QString description;
    if (const DeviceRef device{DataCenter::GetInstance()->GetDevice(notice.deviceId)})
        description = AlarmDescription(DeviceText(*device), notice.channel, notice.noticeType <= 3,
                                       AlarmTypeText(notice.noticeType)) +
                      StartsText(notice.starts);
    InsertNoticeRow(notice, description);
}

// Inserting at row 0 puts the newest notice on top, also when RebuildTable goes through a list
// from its oldest entry on.
void CAlarmNoticeWidget::InsertNoticeRow(const NoticeRecord& notice, const QString& description) {
    m_tableAlarm->insertRow(0);
    auto* time = new QTableWidgetItem(Hms(notice.time));
    time->setData(kNoticeIdRole, qint64(notice.noticeId));
    // slot_CellClicked unpacks these four values by position, so their order and number must match
    // there.
    time->setData(kNoticeStampRole,
                  QVariantList{qint64(notice.time), int(notice.noticeType), int(notice.deviceId), int(notice.channel)});
    m_tableAlarm->setItem(0, 0, time);
    m_tableAlarm->setItem(0, 1, new QTableWidgetItem(description));
    PaintRow(0, notice.readFlag == 1 ? Qt::black : Qt::red);
}

void CAlarmNoticeWidget::PaintRow(int row, const QColor& color) {
    for (int column = 0; column < 2; ++column)
        if (QTableWidgetItem* item = m_tableAlarm->item(row, column))
            item->setForeground(color);
}

// Puts together enough of the record from the row's item data for AcknowledgeNotice to tell
// whether the id still names the same notice. Rows of a log search have no id and return early;
// the size test guards the indexing below.
void CAlarmNoticeWidget::slot_CellClicked(int row, int /*column*/) {
    const QTableWidgetItem* item = m_tableAlarm->item(row, 0);
    if (!item)
        return;
    const QVariant id = item->data(kNoticeIdRole);
    const QVariantList stamp = item->data(kNoticeStampRole).toList();
    if (!id.isValid() || stamp.size() != 4)
        return;
    NoticeRecord notice;
    notice.noticeId = uint32_t(id.toLongLong());
    notice.time = stamp[0].toLongLong();
    notice.noticeType = uint8_t(stamp[1].toInt());
    notice.deviceId = stamp[2].toInt();
    notice.channel = uint8_t(stamp[3].toInt());
    // A row whose record was released, or handed out again for a later notice, does nothing.
    if (RuntimeState::GetInstance()->AcknowledgeNotice(notice))
        PaintRow(row, Qt::black);
}

void CAlarmNoticeWidget::slot_ChangeBtnSelect(int tab) {
    m_curTab = tab;
    RebuildTable(tab);
}

// The worker leaves the table alone when it releases records, so the rows are brought up to date
// on each show.
void CAlarmNoticeWidget::showEvent(QShowEvent* event) {
    CTitleDialog::showEvent(event);
    RebuildTable(m_curTab);
}

void CAlarmNoticeWidget::RebuildTable(int tab) {
    m_tableAlarm->clearContents();
    m_tableAlarm->setRowCount(0);
    m_tableAlarm->setHorizontalHeaderLabels({Tr("Alarm.Time"), Tr("Alarm.Event Description")});
    widget_2->hide();
    if (tab >= 0 && tab <= 3) {
        // The list is read under its lock, so the worker never releases an entry met here.
        std::lock_guard<std::mutex> locker(m_alarmMutex);
        for (const NoticeRecord* record : m_alarms) {
            if (!TabShows(tab, record->noticeType))
                continue;
            // Tabs 0 to 2 leave out notices whose device cannot be found; tab 3 keeps them, with
            // the empty description from InsertAlarmRow.
            if (tab != 3) {
                const DeviceRef device{DataCenter::GetInstance()->GetDevice(record->deviceId)};
                if (!device)
                    continue;
            }
            InsertAlarmRow(*record);
        }
    } else if (tab == 4) {
        std::lock_guard<std::mutex> locker(m_operationMutex);
        for (const OperationEntry& entry : m_operations)
            InsertNoticeRow(*entry.record, QString::fromUtf8(entry.text));
    } else if (tab == 5) {
        widget_2->show();
        m_cmbChannel->clear();
        const int device = m_cmbDevice->currentIndex();
        if (device >= 0)
            FillChannels(device, m_channelKind != 0);
        if (m_cmbAlarmType->currentIndex() >= 0)
            ShowChannelWidgets(m_cmbAlarmType->currentData().toInt());
    }
}

// Runs on the worker thread with the panel as context. Both lists are looked at, whichever one
// started the run, and their mutexes are taken one after the other, never together.
int CAlarmNoticeWidget::PruneNotices(void* context) {
    auto* panel = static_cast<CAlarmNoticeWidget*>(context);
    panel->PruneAlarms();
    panel->PruneOperations();
    return 0;
}

namespace {

// Gives back up to CAlarmNoticeWidget::kPruneCount entries of a list of kPruneAt or more: first
// the acknowledged ones from the oldest, then the oldest of the rest. The read flag is taken from
// the pool under its lock, as the GUI thread sets it there.
template <class List, class RecordOf> void PruneList(List& list, RecordOf recordOf) {
    // Tested again under the lock, as the run may have been started for the other list.
    if (list.size() < size_t(CAlarmNoticeWidget::kPruneAt))
        return;
    RuntimeState* state = RuntimeState::GetInstance();
    int released = 0;
    // Suppose kPruneCount were 3 and the list held A to E, with only B and D read: pass 0 releases
    // B and D, pass 1 releases A, and C and E stay. Pass 1 does not run when the first has
    // released enough.
    for (int pass = 0; pass < 2 && released < CAlarmNoticeWidget::kPruneCount; ++pass) {
        for (auto it = list.begin(); it != list.end() && released < CAlarmNoticeWidget::kPruneCount;) {
            const uint32_t id = recordOf(*it)->noticeId;
            NoticeRecord now;
            // A record that cannot be read counts as not acknowledged and so is left for the
            // second pass.
            const bool read = state->ReadNoticeRecord(id, &now) && now.readFlag != 0;
            if (pass == 0 && !read) {
                ++it;
                continue;
            }
            state->FreeNoticeRecord(id);
            // erase returns the entry after the removed one, which is why the loop header does not
            // advance the iterator.
            it = list.erase(it);
            ++released;
        }
    }
}

} // namespace

void CAlarmNoticeWidget::PruneAlarms() {
    std::lock_guard<std::mutex> locker(m_alarmMutex);
    PruneList(m_alarms, [](NoticeRecord* record) { return record; });
}

void CAlarmNoticeWidget::PruneOperations() {
    std::lock_guard<std::mutex> locker(m_operationMutex);
    PruneList(m_operations, [](const OperationEntry& entry) { return entry.record; });
}

// Must not be called with either list mutex held, as the worker needs both in turn before it can
// finish.
void CAlarmNoticeWidget::WaitForPruning() {
    m_worker.wait();
}
