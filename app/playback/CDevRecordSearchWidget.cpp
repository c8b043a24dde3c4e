/*
 * Lets an operator check channels in a device tree, choose a period and a record type, and turns
 * that choice into record queries, a list for playback by time, or download tasks. m_checked,
 * guarded by m_mutex, holds the checked channels in the order they were checked, and the tree's
 * check states are kept in step with it. A search builds its queries, gives each a request id when
 * it is posted, puts it in the store and hands the id to the facade. With several channels the
 * queries go out one by one through PostNextQuery. Playback by time needs an earlier search of the
 * same day and channels.
 */
#include "CDevRecordSearchWidget.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "DownloadTaskRecord.h"
#include "PlaybackStore.h"
#include "RecordQueryFields.h"
#include "RecordSearchForm.h"
#include "RecordSearchTree.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The search type combo: its text and the record type code of each entry (pictures add 10).
struct SearchType {
    const char* key;
    int code;
};
// A row's position is also its index in the combo, which slot_OnChangeType uses to look up the
// code. The codes do not follow that order: "Playback.Alarm" is entry 3 but has code 1.
constexpr SearchType kSearchTypes[] = {{"Playback.Record All", 0},
                                       {"Playback.Normal", 3},
                                       {"Playback.Manual", 4},
                                       {"Playback.Alarm", 1},
                                       {"Playback.Motion", 2}};
constexpr int kSearchTypeCount = int(sizeof kSearchTypes / sizeof kSearchTypes[0]);

// Shared by every instance of the widget and kept for the life of the process: slot_btnTimeLoad
// asks its question while this is true.
std::atomic<bool> g_timeDownloadReminder{true};

const QString kTimeFormat = QStringLiteral("yyyy.MM.dd hh:mm:ss");

} // namespace

bool CDevRecordSearchWidget::TimeDownloadReminder() {
    return g_timeDownloadReminder.load();
}

// A null facade or store is replaced by the shared instance, so the other methods use both
// pointers without testing them.
CDevRecordSearchWidget::CDevRecordSearchWidget(QWidget* parent, CPlaybackHandle* facade, PlaybackStore* store)
    : QWidget(parent), m_facade(facade ? facade : CPlaybackHandle::GetInstance()),
      m_store(store ? store : PlaybackStore::GetInstance()) {
    setObjectName(QStringLiteral("CDevRecordSearchWidget"));
    // The sink's result says who owns the task: true means it was taken over, false leaves it to
    // slot_btnTimeLoad to delete. With no playback page the answer is false.
    m_downloadSink = [](DownloadTaskRecord* task) {
        CPlayBackDlg* page = CPlayBackDlg::Instance();
        return page && page->AddDownloadTask(task);
    };
    // Has to come first: the steps below use the widgets it creates.
    BuildForm();
    // 1-5.
    SetUpFields(this);
    m_gpDevice->setTitle(LanguageText("Playback.Device"));
    m_checkMulti->setText(LanguageText("Playback.Multi-Channel"));
    m_btnTimeLoad->setText(LanguageText("Playback.TimeLoad"));
    // 6. One column: each channel's check box is the item's own check state, left of its name, so
    // that the names have the panel's width, clicks land on the row they aim at and nothing is laid
    // over the rows when the tree scrolls or a branch opens.
    m_deviceTree->setColumnCount(1);
    m_deviceTree->setHeaderLabels({LanguageText("Playback.DevName")});
    m_deviceTree->header()->show();
    m_deviceTree->setIndentation(kIndentation);
    // Making the searched channel current does not scroll the tree away from where the operator is.
    m_deviceTree->setAutoScroll(false);
    // 7.
    for (const SearchType& type : kSearchTypes)
        m_cmbsearchtype->addItem(LanguageText(type.key), int(&type - kSearchTypes));
    // 8-9.
    ApplySkin();
    // 10.
    connect(m_typeGroup, &QButtonGroup::idClicked, this, &CDevRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_btnSearch, &QToolButton::clicked, this, &CDevRecordSearchWidget::slot_btnSearch);
    // Connected after the combo has been filled, because adding the first entry to an empty combo
    // changes its current index and would already call the slot.
    connect(m_cmbsearchtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CDevRecordSearchWidget::slot_OnChangeType);
    connect(m_checkMulti, &QCheckBox::toggled, this, &CDevRecordSearchWidget::slot_MultiChecked);
    connect(m_deviceTree, &QTreeWidget::itemClicked, this, &CDevRecordSearchWidget::slot_OnClickTree);
    // Needed besides itemClicked, since a check state can change without a click on the row.
    // OnItemChanged compares it with m_checked, so a change that is already recorded has no
    // further effect.
    connect(m_deviceTree, &QTreeWidget::itemChanged, this, &CDevRecordSearchWidget::OnItemChanged);
    connect(m_btnSearchResult, &QToolButton::clicked, this, &CDevRecordSearchWidget::sig_showSearchResult);
    connect(m_btnTimeLoad, &QToolButton::clicked, this, &CDevRecordSearchWidget::slot_btnTimeLoad);
    connect(this, &CDevRecordSearchWidget::sig_EnableSearch, m_btnSearch, &QWidget::setEnabled);
    // 11.
    m_checkMulti->hide();
    m_btnTimeLoad->hide();

    // The tree helper creates and removes the rows; these hooks let the widget give new channels a
    // check box and forget checked channels whose rows or devices go away.
    RecordSearchTree::Hooks hooks;
    hooks.channelMade = [this](QTreeWidgetItem* item) { MakeChannelBox(item); };
    hooks.channelGoing = [this](QTreeWidgetItem* item) { DropChannel(item); };
    hooks.deviceGoing = [this](int deviceId) { DropDevice(deviceId); };
    m_tree = std::make_unique<RecordSearchTree>(m_deviceTree, std::move(hooks));
}

// The tree is cleared before m_mutex is taken, because the DropChannel and DropDevice hooks lock
// that mutex themselves. The blocker keeps item changes during the clearing from reaching the
// slots.
CDevRecordSearchWidget::~CDevRecordSearchWidget() {
    {
        const QSignalBlocker quiet(m_deviceTree);
        m_tree->Clear();
    }
    QMutexLocker locker(&m_mutex);
    m_checked.clear();
}

// Builds two areas in one column: the fields from AddScrolledFields, and below them the row of
// buttons. The buttons are added to the layout of m_backwidget and not to that of the fields, so
// they do not move with the fields.
void CDevRecordSearchWidget::BuildForm() {
    resize(244, 616);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backwidget = new QWidget(this);
    m_backwidget->setObjectName(QStringLiteral("m_backwidget"));
    outer->addWidget(m_backwidget);
    auto* back = new QVBoxLayout(m_backwidget);
    back->setSpacing(6);
    back->setContentsMargins(2, 0, 2, 2);

    QWidget* fields = nullptr;
    QVBoxLayout* fieldLayout = RecordSearchForm::AddScrolledFields(m_backwidget, back, &fields);
    fieldLayout->setSpacing(6);
    m_gpDevice = new QGroupBox(fields);
    m_gpDevice->setObjectName(QStringLiteral("m_gpDevice"));
    auto* deviceGrid = new QGridLayout(m_gpDevice);
    deviceGrid->setContentsMargins(4, 4, 4, 4);
    // The expanding spacer in column 0 pushes the check box to the right edge; the tree below
    // spans both columns.
    deviceGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    m_checkMulti = new QCheckBox(m_gpDevice);
    m_checkMulti->setObjectName(QStringLiteral("m_checkMulti"));
    deviceGrid->addWidget(m_checkMulti, 0, 1);
    m_deviceTree = new QTreeWidget(m_gpDevice);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setFocusPolicy(Qt::NoFocus);
    m_deviceTree->setMinimumHeight(RecordSearchForm::kTreeMinimumHeight);
    deviceGrid->addWidget(m_deviceTree, 1, 0, 1, 2);
    fieldLayout->addWidget(m_gpDevice, 1); // the tree takes the height the other groups leave

    m_group2 = AddGroups(fields, fieldLayout, "m_group2", 2);

    auto* widget = new QWidget(m_backwidget);
    widget->setObjectName(QStringLiteral("widget"));
    auto* buttons = new QHBoxLayout(widget);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    m_btnTimeLoad = RecordSearchForm::AddButton(widget, buttons, "m_btnTimeLoad");
    m_btnSearch = RecordSearchForm::AddButton(widget, buttons, "m_btnSearch");
    m_btnSearchResult = RecordSearchForm::AddButton(widget, buttons, "m_btnSearchResult");
    back->addWidget(widget);
}

void CDevRecordSearchWidget::ApplySkin() {
    RecordSearchForm::ApplySkin(this, "m_backwidget", {m_btnSearch, m_btnSearchResult, m_btnTimeLoad});
}

// The const_cast is there because the dialog takes a non-const parent, while this method stays
// const so that const methods can prompt as well.
void CDevRecordSearchWidget::Prompt(const char* key) const {
    TipsDlg tip(const_cast<CDevRecordSearchWidget*>(this));
    tip.ShowTip(LanguageText(key), LanguageText("Prompt"), true, 0);
}

bool CDevRecordSearchWidget::DeviceKnown(int deviceId) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
    return bool(device);
}

// ---- tree ----

void CDevRecordSearchWidget::InsertDevice(long deviceId) {
    m_tree->InsertDevice(int(deviceId));
}

void CDevRecordSearchWidget::MarkDeviceOffline(long deviceId) {
    m_tree->MarkDevice(int(deviceId), false);
}

void CDevRecordSearchWidget::RemoveDevice(long deviceId, long groupId) {
    m_tree->RemoveDevice(int(deviceId), int(groupId));
}

void CDevRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem* deviceItem) {
    if (RecordSearchTree::KindOf(deviceItem) == RecordSearchTree::Device)
        m_tree->RefreshChannels(deviceItem);
}

// A row shows a box once it has a check state, and the user can toggle it once the flag is set.
// Signals are blocked, so setting up a row does not run OnItemChanged.
void CDevRecordSearchWidget::MakeChannelBox(QTreeWidgetItem* channelItem) {
    const QSignalBlocker quiet(m_deviceTree);
    channelItem->setFlags(channelItem->flags() | Qt::ItemIsUserCheckable);
    channelItem->setCheckState(0, Qt::Unchecked);
}

// m_checked holds raw item pointers that are later used to uncheck rows and to set the current
// one. The entry must therefore leave the list when its row goes, or a later search or uncheck
// would use a dangling pointer.
void CDevRecordSearchWidget::DropChannel(QTreeWidgetItem* channelItem) {
    QMutexLocker locker(&m_mutex);
    for (auto it = m_checked.begin(); it != m_checked.end();) {
        it = it->item == channelItem ? m_checked.erase(it) : it + 1;
    }
}

// Matches by device id instead of by item, so one call removes all the checked channels of the
// device.
void CDevRecordSearchWidget::DropDevice(int deviceId) {
    QMutexLocker locker(&m_mutex);
    for (auto it = m_checked.begin(); it != m_checked.end();) {
        it = it->deviceId == deviceId ? m_checked.erase(it) : it + 1;
    }
}

bool CDevRecordSearchWidget::IsChecked(const QTreeWidgetItem* channelItem) {
    return channelItem && channelItem->checkState(0) == Qt::Checked;
}

// Changes the box without signals, so neither OnItemChanged nor slot_OnClickTree runs. A caller
// has to update m_checked itself.
void CDevRecordSearchWidget::SetChecked(QTreeWidgetItem* channelItem, bool on) {
    const QSignalBlocker quiet(m_deviceTree);
    channelItem->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Returns a copy taken under the lock, so callers can loop over it, show prompts or call other
// methods without holding m_mutex. The copy does not follow later changes.
std::vector<CDevRecordSearchWidget::CheckedChannel> CDevRecordSearchWidget::CheckedChannels() const {
    QMutexLocker locker(&m_mutex);
    return m_checked;
}

// ---- checking ----

int CDevRecordSearchWidget::FindChecked(QTreeWidgetItem* item) const {
    for (size_t i = 0; i < m_checked.size(); ++i) {
        if (m_checked[i].item == item)
            return int(i);
    }
    return -1;
}

void CDevRecordSearchWidget::OnItemChanged(QTreeWidgetItem* item, int column) {
    // Only a check state that the list does not follow yet: texts and icons change items too.
    if (column != 0 || RecordSearchTree::KindOf(item) != RecordSearchTree::Channel)
        return;
    bool listed;
    {
        QMutexLocker locker(&m_mutex);
        listed = FindChecked(item) >= 0;
    }
    // Equal means the list already agrees with the box, as after a change of text or icon. Only a
    // difference is passed on, which then adds or removes the entry.
    if (listed != IsChecked(item))
        slot_OnClickTree(item, 0);
}

// Brings m_checked in line with the row's box. Checked but not listed: the channel is added.
// Listed but unchecked: it is removed. Listed and still checked: the click was on a channel
// already chosen, so its results are announced. Neither: nothing happens. OnItemChanged calls this
// too, but only for the first two cases.
void CDevRecordSearchWidget::slot_OnClickTree(QTreeWidgetItem* item, int) {
    // Type 0 is Qt's default for items created without a type of their own; such rows are ignored,
    // as are rows that are not channels.
    if (!item || item->type() == 0 || RecordSearchTree::KindOf(item) != RecordSearchTree::Channel)
        return;
    const bool checked = IsChecked(item);
    bool announce = false;
    QTreeWidgetItem* dropped = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        const int index = FindChecked(item);
        if (index >= 0) {
            if (checked)
                announce = true;
            else
                m_checked.erase(m_checked.begin() + index);
        } else if (checked) {
            // New entries go to the back, so the front one was checked longest ago. At the limit
            // it makes room for the new channel, which keeps the list at kMaxChecked entries at
            // most.
            if (m_checked.size() >= size_t(kMaxChecked)) {
                dropped = m_checked.front().item;
                m_checked.erase(m_checked.begin());
            }
            m_checked.push_back({item->data(0, RecordSearchTree::kRoleDevice).toInt(),
                                 item->data(0, RecordSearchTree::kRoleId).toInt(), item});
        }
    }
    // The box is cleared and the results are announced after the lock is released, so m_mutex is
    // not held while the tree is changed or while slots connected to the signals run.
    if (dropped)
        SetChecked(dropped, false);
    if (announce)
        slot_chanelListChange(item);
}

// Switching on only passes the signal along; switching off also unchecks every channel. The swap
// empties the list in one step under the lock, and the boxes are then cleared from the local copy.
void CDevRecordSearchWidget::slot_MultiChecked(bool on) {
    emit sig_MultiChecked(on);
    if (on)
        return;
    std::vector<CheckedChannel> checked;
    {
        QMutexLocker locker(&m_mutex);
        checked.swap(m_checked);
    }
    for (const CheckedChannel& entry : checked)
        SetChecked(entry.item, false);
}

// ---- type ----

void CDevRecordSearchWidget::slot_OnChangeType(int index) {
    m_nRecordType = index >= 0 && index < kSearchTypeCount ? kSearchTypes[index].code : 0;
    if (m_nPicture)
        m_nRecordType += kPictureOffset;
}

// A nonzero id means pictures. The range tests make a repeated click harmless: code 2 becomes 12
// on the first click on pictures and stays 12 on the second, and going back to records gives 2
// again.
void CDevRecordSearchWidget::slot_btnRecordOrPic(int id) {
    m_nPicture = id;
    if (m_nPicture && m_nRecordType < kPictureOffset)
        m_nRecordType += kPictureOffset;
    else if (!m_nPicture && m_nRecordType >= kPictureOffset)
        m_nRecordType -= kPictureOffset;
}

// ---- search ----

void CDevRecordSearchWidget::slot_btnSearch() {
    // 1. The previous search's results go, by the multi flag of that search.
    if (m_bMulti) {
        for (const RecordQueryInfo& query : m_queries)
            m_store->RemoveRecordResult(RecordQueryFields::RequestId(query));
    } else {
        m_store->RemoveRecordResult(RecordQueryFields::RequestId(m_single));
    }
    // 2-4.
    m_bMulti = CheckedChannels().size() > 1;
    // Emptied before the queries are built, so after a search that could not be started
    // BuildTimePlaybackList treats no channel as searched.
    m_searched.clear();
    if (!BuildQueries())
        return;
    // What a playback by time may play: the channels and the day of this search.
    m_searchedDay = m_calendar->selectedDate();
    for (const CheckedChannel& entry : CheckedChannels())
        m_searched.emplace_back(entry.deviceId, entry.channel);
    PostQuery(0);
    // 5. The result window is relabelled with the answer (AnnounceAnswer): until then it shows what
    // it lists.
    const std::vector<CheckedChannel> checked = CheckedChannels();
    // The first checked channel becomes the current row, which is the row slot_ShowLastQueryResult
    // reads.
    if (!checked.empty())
        m_deviceTree->setCurrentItem(checked.front().item);
}

// Reacts only to the answer to the first query of the current search, so a search of several
// channels is announced once. Answers to earlier searches carry other ids and are dropped, and 0
// stands for no query.
void CDevRecordSearchWidget::AnnounceAnswer(int queryId) {
    if (queryId == 0 || queryId != GetQueryId(0, false))
        return;
    const RecordQueryInfo& query = m_queries.empty() ? m_single : m_queries.front();
    emit sig_Searched(query.deviceId, query.channel,
                      QStringLiteral("%1-%2").arg(m_begin.toString(kTimeFormat), m_end.toString(kTimeFormat)), 0);
}

// Fills m_single for one channel or m_queries for several, depending on m_bMulti, which the caller
// must have set. It returns false after a prompt if the period is empty or reversed, or if no
// channel is checked.
bool CDevRecordSearchWidget::BuildQueries() {
    TakeSearchPeriod();
    if (m_begin >= m_end) {
        Prompt("Tip.The set time is error!");
        return false;
    }
    // Cleared in single mode as well: an empty list is what makes GetQueryId and AnnounceAnswer
    // fall back to m_single.
    m_queries.clear();
    m_nQueryIndex = 0;
    const std::vector<CheckedChannel> checked = CheckedChannels();
    auto fill = [this](RecordQueryInfo& query, const CheckedChannel& entry, uint8_t kind, int code) {
        // Wipes whatever the previous search left in the struct, as m_single is reused. The
        // request id is filled in later by PostQuery.
        std::memset(&query, 0, sizeof query);
        RecordQueryFields::SetPicture(query, m_nPicture != 0);
        RecordQueryFields::SetDeviceKind(query, kind);
        query.deviceId = entry.deviceId;
        query.channel = entry.channel;
        query.startTime = int32_t(m_begin.toSecsSinceEpoch());
        query.endTime = int32_t(m_end.toSecsSinceEpoch());
        query.recordType = code;
        query.maxResults = kMaxResults;
        RecordQueryFields::SetSource(query, 0);
    };
    if (!m_bMulti) {
        if (checked.empty()) {
            Prompt("Tip.Please select one channel to search!");
            return false;
        }
        fill(m_single, checked.front(), 0, m_nRecordType);
        return true;
    }
    for (const CheckedChannel& entry : checked) {
        const DeviceRef device{DataCenter::GetInstance()->GetDevice(entry.deviceId)};
        // A device that is no longer known is left out and the others are still searched. If none
        // remain, the list is empty and PostQuery(0) just enables the search button again.
        if (!device)
            continue;
        RecordQueryInfo query;
        // For pictures of several channels one fixed code replaces the type chosen in the combo;
        // records keep the chosen type.
        fill(query, entry, device->CallerByte0, m_nPicture ? kMultiPictureCode : m_nRecordType);
        m_queries.push_back(query);
    }
    return true;
}

// Gives the query a new request id, stores it under that id and then starts it. The order matters,
// because the facade receives nothing but the id and the query has to be in the store by then. In
// single mode the index is ignored.
void CDevRecordSearchWidget::PostQuery(int index) {
    int id = 0;
    if (m_bMulti) {
        if (index < 0 || index >= int(m_queries.size())) {
            emit sig_EnableSearch(true);
            return;
        }
        id = RuntimeState::GetInstance()->NextRequestId();
        m_nQueryIndex = index;
        RecordQueryFields::SetRequestId(m_queries[size_t(index)], id);
        m_store->AddRecordQuery(id, m_queries[size_t(index)]);
    } else {
        id = RuntimeState::GetInstance()->NextRequestId();
        RecordQueryFields::SetRequestId(m_single, id);
        m_store->AddRecordQuery(id, m_single);
    }
    m_nCurrentId = id;
    m_facade->QueryRecords(id);
}

// Moves on to the next channel of a search, or enables the search button after the last. With
// three queries, index 1 leads to posting query 2, while at index 2 the test 3 >= 3 ends the
// search. In single mode the list is empty, so it ends at once.
void CDevRecordSearchWidget::PostNextQuery() {
    if (m_nQueryIndex + 1 >= int(m_queries.size())) {
        emit sig_EnableSearch(true);
        return;
    }
    PostQuery(m_nQueryIndex + 1);
}

// An index inside the list gives that query's id. Otherwise the result is 0, except that after a
// single search, with listOnly false, any index gives the id of m_single.
int CDevRecordSearchWidget::GetQueryId(int index, bool listOnly) const {
    if (index >= 0 && index < int(m_queries.size()))
        return RecordQueryFields::RequestId(m_queries[size_t(index)]);
    if (listOnly)
        return 0;
    return m_queries.empty() ? RecordQueryFields::RequestId(m_single) : 0;
}

void CDevRecordSearchWidget::EnableSearch(bool enable) {
    emit sig_EnableSearch(enable);
}

// Looks for the channel in m_queries and so has an effect only after a search of several channels.
// A channel that was checked but not searched matches nothing and emits nothing.
void CDevRecordSearchWidget::slot_chanelListChange(QTreeWidgetItem* channelItem) {
    if (!channelItem)
        return;
    const int deviceId = channelItem->data(0, RecordSearchTree::kRoleDevice).toInt();
    const int channel = channelItem->data(0, RecordSearchTree::kRoleId).toInt();
    if (!DeviceKnown(deviceId))
        return;
    for (const RecordQueryInfo& query : m_queries) {
        if (query.deviceId != deviceId || query.channel != channel)
            continue;
        const int id = RecordQueryFields::RequestId(query);
        // An id below 1 means this channel's query has not been posted yet, as happens while
        // earlier ones are still running, so the result view is cleared instead of filled.
        if (id < 1)
            emit sig_ClearResult();
        else
            emit sig_chanelListChange(deviceId, channel, m_begin, m_end, id);
    }
}

void CDevRecordSearchWidget::slot_ShowLastQueryResult() {
    QTreeWidgetItem* item = m_deviceTree->currentItem();
    if (RecordSearchTree::KindOf(item) != RecordSearchTree::Channel)
        return;
    const int deviceId = item->data(0, RecordSearchTree::kRoleDevice).toInt();
    if (!DeviceKnown(deviceId))
        return;
    // With several channels, each has its own request id, so the current row decides which query's
    // results are shown.
    if (m_bMulti) {
        slot_chanelListChange(item);
        return;
    }
    emit sig_chanelListChange(deviceId, m_single.channel, m_begin, m_end, RecordQueryFields::RequestId(m_single));
}

void CDevRecordSearchWidget::slot_ShowWndNo(int count) {
    m_nShowWnd = count;
}

// ---- playback and download by time ----

int CDevRecordSearchWidget::BuildTimePlaybackList(TimePlaybackEntry* entries, int hour, int minute, int second,
                                                  bool* several) {
    // Set at the start so that the early returns below leave it false; the pointer may be null.
    if (several)
        *several = false;
    const QDate day = m_calendar->selectedDate();
    const QDateTime dayStart(day, QTime(0, 0, 0));
    const QDateTime start(day, QTime(hour, minute, second));
    const QDateTime end(day, m_timeEnd->time());
    if (!start.isValid() || start >= end) {
        Prompt("Tip.The set time is error!");
        return 0;
    }
    const std::vector<CheckedChannel> checked = CheckedChannels();
    if (checked.empty()) {
        Prompt("Tip.Please select channel to play!");
        return 0;
    }
    // The time bar shows the last search: a channel checked since, or another day, is searched first.
    const bool searched = day == m_searchedDay && std::all_of(checked.begin(), checked.end(), [this](const auto& c) {
                              return std::find(m_searched.begin(), m_searched.end(),
                                               std::make_pair(c.deviceId, c.channel)) != m_searched.end();
                          });
    if (!searched) {
        Prompt("Tip.Please make sure you have searched the record!");
        return 0;
    }
    // Played to the day's end, a recording that runs on past midnight plays on to its own end.
    const bool toDayEnd = m_timeEnd->time() == QTime(23, 59, 59);
    int filled = 0;
    for (size_t i = 0; i < checked.size() && i < size_t(kMaxChecked); ++i) {
        const CheckedChannel& entry = checked[i];
        std::vector<RecordFileEntry> records;
        if (!DeviceKnown(entry.deviceId) || !m_store->CopyRecordsFor(entry.deviceId, entry.channel, &records) ||
            records.empty())
            continue;
        // filled advances only for channels that have records, so the entries lie without gaps. If
        // the second of three channels has none, the third is written to entries[1].
        TimePlaybackEntry& out = entries[filled++];
        out.nDevId = entry.deviceId;
        out.nChannel = entry.channel;
        // The start is midnight of the chosen day, while the requested time goes into tPlayFrom.
        // For 10:30:00 the entry starts at 00:00:00 and plays from 10:30:00.
        out.tStart = int32_t(dayStart.toSecsSinceEpoch());
        out.tPlayFrom = int32_t(start.toSecsSinceEpoch());
        out.tEnd = int32_t(end.toSecsSinceEpoch());
        if (!toDayEnd)
            continue;
        for (const RecordFileEntry& record : records) {
            // Extends the end for a record that starts by the current end and runs beyond it. With
            // the end at 23:59:59, a record from 23:50 to 00:10 moves it to 00:10. A following
            // record that starts at 00:10 then qualifies too, as the test uses the new end,
            // provided it comes later in the list.
            if (record.startTime <= out.tEnd && record.endTime > out.tEnd && record.endTime > out.tPlayFrom)
                out.tEnd = std::max(out.tEnd, record.endTime);
        }
    }
    if (several)
        *several = filled > 1;
    if (filled == 0)
        Prompt("Tip.Please make sure you have searched the record!");
    return filled;
}

void CDevRecordSearchWidget::slot_btnTimeLoad() {
    TakeSearchPeriod();
    if (g_timeDownloadReminder.load()) {
        TipsDlg tip(this);
        const int ok = tip.ShowTip(
            LanguageText("Tip.The Function can only be effective on Lume Device,Next time you need to remind or not?"),
            LanguageText("Prompt"), false, 0);
        // Only the answer 1 keeps the reminder on; any other result silences it until the program
        // ends. The download goes on in either case.
        g_timeDownloadReminder = ok == 1;
    }
    if (m_begin >= m_end) {
        Prompt("Tip.The set time is error!");
        return;
    }
    const std::vector<CheckedChannel> checked = CheckedChannels();
    if (checked.empty()) {
        Prompt("Tip.Please select channel to search!");
        return;
    }
    for (const CheckedChannel& entry : checked) {
        {
            const DeviceRef device{DataCenter::GetInstance()->GetDevice(entry.deviceId)};
            // Devices that are unknown or whose DevFac is not 0 are passed over without a message.
            // The inner block ends the life of the device reference before the task is created and
            // handed on.
            if (!device || device->DevFac != 0)
                continue;
        }
        auto* task = new DownloadTaskRecord;
        task->bByFile = 0;
        task->nDevId = entry.deviceId;
        task->nChannel = entry.channel;
        task->tStart = int32_t(m_begin.toSecsSinceEpoch());
        task->tEnd = int32_t(m_end.toSecsSinceEpoch());
        task->nMode = 3;
        // The task belongs to the sink once it returns true. If there is no sink or it refuses,
        // the task is deleted here and the loop goes on with the next channel.
        if (!m_downloadSink || !m_downloadSink(task))
            delete task;
    }
}
