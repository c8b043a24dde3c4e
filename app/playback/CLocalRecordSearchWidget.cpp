/*
 * Lets the user pick a channel, a period and a record type, and queries the local record index in
 * the same call, on the GUI thread. slot_btnSearch drives it: BuildQuery checks the input and
 * fills m_query, QueryRecords fills a temporary array, and signals pass the records, the searched
 * period and the wish to show the results on to other widgets. The type combo and m_nRecordType
 * must agree with m_nPicture, which is why changing the mode refills the one and resets the other.
 * Apart from searching, a timer reports the play position of the active pane.
 */
#include "CLocalRecordSearchWidget.h"

#include "CDecodeChannel.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CPlaybackHandle.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "RecordQueryFields.h"
#include "RecordSearchForm.h"
#include "RecordSearchTree.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The search type combo of each mode: its text and the record type code.
struct SearchType {
    // Text key that LanguageText turns into the shown label.
    const char* key;
    int code;
};
// The order here is the order in the combo, and slot_OnChangeType uses the combo index to read the
// code: index 1 is Manual, code 4. Reordering the entries changes which one is selected at start.
constexpr SearchType kRecordTypes[] = {
    {"Playback.Normal", 3}, {"Playback.Manual", 4}, {"Playback.Alarm", 1}, {"Playback.Motion", 2}};
constexpr SearchType kPictureTypes[] = {{"Playback.Manual", 14}, {"Playback.Alarm", 11}, {"Playback.Motion", 12}};
// The defaults equal the code of the first entry in each table, matching the index 0 that
// FillTypes selects.
constexpr int kRecordDefault = 3;
constexpr int kPictureDefault = 14;

const QString kTimeFormat = QStringLiteral("yyyy.MM.dd hh:mm:ss");

} // namespace

CLocalRecordSearchWidget::CLocalRecordSearchWidget(QWidget* parent, CPlaybackHandle* facade)
    : QWidget(parent), m_facade(facade ? facade : CPlaybackHandle::GetInstance()) {
    setObjectName(QStringLiteral("CLocalRecordSearchWidget"));
    BuildForm();
    SetUpFields(this);
    m_deviceTree->setColumnCount(1);
    m_deviceTree->header()->hide();
    m_deviceTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceTree->header()->setStretchLastSection(false);
    m_gbDevice->setTitle(LanguageText("Playback.Device"));

    RecordSearchTree::Hooks hooks;
    hooks.retextKept = true;
    // The helper works on m_deviceTree, so BuildForm must have created that widget already.
    m_tree = std::make_unique<RecordSearchTree>(m_deviceTree, std::move(hooks));
    FillTree();
    // The id is kept so that timerEvent can tell this timer from others and the destructor can
    // stop it.
    m_timer = startTimer(1000);
    FillTypes();
    RecordSearchForm::ApplySkin(this, "m_backWidget", {m_btnSearch, m_btnSearchResult});

    connect(m_typeGroup, &QButtonGroup::idClicked, this, &CLocalRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_cmbsearchtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CLocalRecordSearchWidget::slot_OnChangeType);
    connect(m_btnSearch, &QToolButton::clicked, this, &CLocalRecordSearchWidget::slot_btnSearch);
    connect(this, &CLocalRecordSearchWidget::sig_Messagebox, this, &CLocalRecordSearchWidget::slot_Messagebox);
    connect(m_btnSearchResult, &QToolButton::clicked, this, &CLocalRecordSearchWidget::sig_showSearchResult);
    m_btnSearchResult->hide();
    // Done after the connections on purpose: moving from index 0 to 1 runs slot_OnChangeType,
    // which brings m_nRecordType in line with the combo. In record mode that makes it 4.
    m_cmbsearchtype->setCurrentIndex(1);
}

// The body runs before the members and child widgets are destroyed, so the tree is cleared while
// m_deviceTree still exists.
CLocalRecordSearchWidget::~CLocalRecordSearchWidget() {
    killTimer(m_timer);
    m_tree->Clear();
}

void CLocalRecordSearchWidget::BuildForm() {
    resize(250, 617);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backWidget = new QWidget(this);
    m_backWidget->setObjectName(QStringLiteral("m_backWidget"));
    outer->addWidget(m_backWidget);
    auto* back = new QVBoxLayout(m_backWidget);
    back->setContentsMargins(2, 0, 2, 2);

    QWidget* fields = nullptr;
    QVBoxLayout* fieldLayout = RecordSearchForm::AddScrolledFields(m_backWidget, back, &fields);
    m_gbDevice = new QGroupBox(fields);
    m_gbDevice->setObjectName(QStringLiteral("m_gbDevice"));
    auto* deviceGrid = new QGridLayout(m_gbDevice);
    deviceGrid->setContentsMargins(0, 15, 0, 0);
    deviceGrid->setSpacing(0);
    m_deviceTree = new QTreeWidget(m_gbDevice);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setFocusPolicy(Qt::NoFocus);
    m_deviceTree->setMinimumHeight(RecordSearchForm::kTreeMinimumHeight);
    deviceGrid->addWidget(m_deviceTree, 0, 0);
    fieldLayout->addWidget(m_gbDevice, 1); // the tree takes the height the other groups leave

    m_gbParam = AddGroups(fields, fieldLayout, "m_gbParam", 3);

    auto* widget = new QWidget(m_backWidget);
    widget->setObjectName(QStringLiteral("widget"));
    auto* buttons = new QHBoxLayout(widget);
    buttons->setSpacing(6);
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch();
    m_btnSearchResult = RecordSearchForm::AddButton(widget, buttons, "m_btnSearchResult");
    m_btnSearch = RecordSearchForm::AddButton(widget, buttons, "m_btnSearch");
    back->addWidget(widget);
}

// Walks the store first and inserts afterwards. Each device is released as soon as its id is read,
// so nothing but ids outlives the walk, and InsertDevice can't disturb the store's first/next
// sequence.
void CLocalRecordSearchWidget::FillTree() {
    DataCenter* store = DataCenter::GetInstance();
    QList<int> ids;
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        ids.append(device->ID);
        DataCenter::ReleaseDevice(device);
    }
    for (int id : qAsConst(ids))
        m_tree->InsertDevice(id);
}

void CLocalRecordSearchWidget::FillTypes() {
    const bool picture = m_nPicture != 0;
    const SearchType* types = picture ? kPictureTypes : kRecordTypes;
    const int count = picture ? int(std::size(kPictureTypes)) : int(std::size(kRecordTypes));
    // Clearing and refilling would otherwise run slot_OnChangeType with passing indexes. Because
    // it stays silent, the caller has to set m_nRecordType itself.
    const QSignalBlocker quiet(m_cmbsearchtype);
    m_cmbsearchtype->clear();
    for (int i = 0; i < count; ++i)
        m_cmbsearchtype->addItem(LanguageText(types[i].key), i);
    m_cmbsearchtype->setCurrentIndex(0);
}

void CLocalRecordSearchWidget::Prompt(const char* key) {
    slot_Messagebox(LanguageText("System.Prompt"), LanguageText(key));
}

void CLocalRecordSearchWidget::slot_Messagebox(QString title, QString text) {
    TipsDlg tip(this);
    tip.ShowTip(text, title, true, 0);
}

// ---- tree ----

void CLocalRecordSearchWidget::InsertDevice(long deviceId) {
    m_tree->InsertDevice(int(deviceId));
}

void CLocalRecordSearchWidget::RemoveDevice(long deviceId, long groupId) {
    m_tree->RemoveDevice(int(deviceId), int(groupId));
}

void CLocalRecordSearchWidget::UpdateDevice(long deviceId) {
    m_tree->UpdateDevice(int(deviceId));
}

void CLocalRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem* deviceItem) {
    // Items of another kind, such as a group or a channel, are ignored.
    if (RecordSearchTree::KindOf(deviceItem) == RecordSearchTree::Device)
        m_tree->RefreshChannels(deviceItem);
}

// ---- type ----

void CLocalRecordSearchWidget::slot_OnChangeType(int index) {
    // An index outside the table, such as the -1 of an empty combo, falls back to the default of
    // the mode. Index 2 gives 12 for pictures and 1 for records.
    if (m_nPicture)
        m_nRecordType =
            index >= 0 && index < int(std::size(kPictureTypes)) ? kPictureTypes[index].code : kPictureDefault;
    else
        m_nRecordType = index >= 0 && index < int(std::size(kRecordTypes)) ? kRecordTypes[index].code : kRecordDefault;
}

// Id 0 means records, any other id pictures. m_nPicture must change first, since FillTypes reads
// it to choose the table; the type is then set by hand because FillTypes blocks the combo's
// signal. Switching to pictures thus ends at index 0 with code 14.
void CLocalRecordSearchWidget::slot_btnRecordOrPic(int id) {
    m_nPicture = id;
    FillTypes();
    m_nRecordType = m_nPicture ? kPictureDefault : kRecordDefault;
}

// ---- search ----

bool CLocalRecordSearchWidget::BuildQuery() {
    TakeSearchPeriod();
    // An empty period, with equal start and end, is refused too.
    if (m_begin >= m_end) {
        Prompt("Tip.The set time is error!");
        return false;
    }
    QTreeWidgetItem* item = m_deviceTree->currentItem();
    if (RecordSearchTree::KindOf(item) != RecordSearchTree::Channel) {
        Prompt("Tip.Please select one channel to search!");
        return false;
    }
    const int channel = item->data(0, RecordSearchTree::kRoleId).toInt();
    const int deviceId = item->data(0, RecordSearchTree::kRoleDevice).toInt();
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
    // The tree item can outlast its device in the store; the search then ends without a prompt.
    if (!device)
        return false;
    // Clears what the last search left, so fields not set below are 0. It comes after the checks,
    // so a refused search keeps the previous query for LastQuery.
    std::memset(&m_query, 0, sizeof m_query);
    RecordQueryFields::SetPicture(m_query, m_nPicture != 0);
    RecordQueryFields::SetRequestId(m_query, RuntimeState::GetInstance()->NextRequestId());
    m_query.deviceId = deviceId;
    m_query.channel = channel;
    m_query.startTime = int32_t(m_begin.toSecsSinceEpoch());
    m_query.endTime = int32_t(m_end.toSecsSinceEpoch());
    m_query.recordType = m_nRecordType;
    m_query.maxResults = kMaxResults;
    RecordQueryFields::SetSource(m_query, 1);
    RecordQueryFields::SetAddress(m_query, device->Adress, sizeof device->Adress);
    return true;
}

void CLocalRecordSearchWidget::slot_btnSearch() {
    // Sent before the checks, so the old results disappear even when the search is then refused.
    emit sig_ClearResult();
    if (!BuildQuery())
        return;
    int found = 0;
    {
        // Freed before the slot returns: the receivers copy what they keep.
        std::unique_ptr<RecordFileEntry[]> records(new RecordFileEntry[kMaxResults]);
        // The array holds kMaxResults entries and the same number goes along as the limit, so the
        // two must change together. Zero or a negative answer counts as nothing found.
        found = RecordStorageManager::GetInstance()->QueryRecords(m_query, records.get(), kMaxResults);
        if (found > 0) {
            RQ_Record_Result_Info result; // every other field 0
            result.nCount = found;
            result.pRecords = records.get();
            // The result points into the temporary array, so receivers must be connected directly;
            // a queued one would read freed memory.
            emit sig_InsertRecords(result);
        } else {
            Prompt(m_nPicture ? "Tip.There is no picture!" : "Tip.There is no record!");
        }
    }
    // Reported whether or not records were found, so the receiver also learns the period of an
    // empty search.
    QTreeWidgetItem* item = m_deviceTree->currentItem();
    if (RecordSearchTree::KindOf(item) == RecordSearchTree::Channel)
        emit sig_Searched(item->data(0, RecordSearchTree::kRoleDevice).toInt(),
                          item->data(0, RecordSearchTree::kRoleId).toInt(),
                          QStringLiteral("%1-%2").arg(m_begin.toString(kTimeFormat), m_end.toString(kTimeFormat)), 1);
    // Comes last, so the result window is asked to appear after the records and the period have
    // been handed over.
    if (found > 0)
        emit sig_showSearchResult();
}

// ---- position of a local file ----

void CLocalRecordSearchWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    ReportPosition();
}

void CLocalRecordSearchWidget::ReportPosition() {
    RuntimeState* state = RuntimeState::GetInstance();
    const int pane = state->m_nActivePlaybackWnd.load();
    {
        // The lock covers just the look at the pane record. The info pointer is not used beyond
        // this block, and the decode channel is asked without the lock held.
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
        if (!info || info->m_nMode != 3)
            return;
    }
    CDecodeChannel* channel = m_facade->Channel(pane);
    if (!channel)
        return;
    // The play position is a share of the file, turned into whole thousandths: 0.4567 gives 456.7
    // and then 456.
    const double scaled = std::trunc(double(channel->GetPlayPos(0)) * 1000.0);
    // The range is tested on the double, since converting a negative one to unsigned is undefined.
    // Anything outside 0 to 1000 is reported as 0, for example 1.2, which scales to 1200.
    const unsigned long position = scaled > 1000.0 || scaled < 0.0 ? 0UL : static_cast<unsigned long>(scaled);
    emit sig_setWndPose(pane, position, false);
}
