/*
 * Keeps the client's run-time state in one shared object: message tables, linkage hand-overs, pane
 * records, the notice pool and the command router. Messages and linkages are stored as copies
 * under a fresh id and leave their table when taken, so each entry goes to one taker. Each table
 * has its own mutex, which its methods lock themselves; the pane lookups are the exception and
 * rely on the caller holding LockPlayWnds.
 */
#include "RuntimeState.h"

#include "AlarmLinkItem.h"

#include <algorithm>
#include <chrono>

namespace {
RuntimeState* g_instance = nullptr;

// The pane array holds live panes at 0-63, alarm panes at 64-72 and playback panes at 73-81.
const int kAlarmBase = RuntimeState::kLivePanes;
const int kPlaybackBase = RuntimeState::kLivePanes + RuntimeState::kAlarmPanes;
} // namespace

RuntimeState* RuntimeState::GetInstance() {
    if (!g_instance)
        g_instance = new RuntimeState();
    return g_instance;
}

bool RuntimeState::Exists() {
    return g_instance != nullptr;
}

void RuntimeState::ReleaseInstance() {
    // The pointer is cleared only after the delete, so code that runs during destruction still
    // gets this object from GetInstance. Afterwards GetInstance would build a new store, which is
    // why Exists is there to ask first.
    delete g_instance;
    g_instance = nullptr;
}

// Pane numbers restart at 0 in each group: playback pane 3 sits at index 76 but has number 3.
RuntimeState::RuntimeState() {
    for (int i = 0; i < kLivePanes; ++i)
        m_playWnds[i] = new CPlayWndInfo(i);
    for (int i = 0; i < kPlaybackPanes; ++i)
        m_playWnds[kPlaybackBase + i] = new CPlayWndInfo(i);
    for (int i = 0; i < kAlarmPanes; ++i)
        m_playWnds[kAlarmBase + i] = new CPlayWndInfo(i);
    LoadSkinFolders();
    LoadTreeIcons();
    LoadFontColors();
    LoadBorderStyles();
    LoadLayoutMetrics();
    LoadPtzPadGeometry();
    LoadSysButtonSizes();
}

RuntimeState::~RuntimeState() {
    // The router goes first, while the tables and panes its threads may use still exist.
    ReleaseLogicMdl();
    for (CPlayWndInfo* wnd : m_playWnds)
        delete wnd;
    qDeleteAll(m_treeIcons);
    // A record is either in use or on the free list, so the two calls delete each one once.
    qDeleteAll(m_notices);
    qDeleteAll(m_freeNotices);
    // Linkages nobody took still own their item clones.
    for (const PendingLinkage& linkage : qAsConst(m_linkages))
        delete linkage.item;
}

// With exact set, only the entry under key is taken; otherwise key is ignored and the lowest id
// goes first. An empty or unmatched table gives -1 and leaves out untouched.
int RuntimeState::TakeEntry(std::mutex& mutex, QMap<uint32_t, CommandMessage>& map, uint32_t key, bool exact,
                            CommandMessage* out) {
    std::lock_guard<std::mutex> locker(mutex);
    auto it = exact ? map.find(key) : map.begin();
    if (it == map.end())
        return -1;
    *out = it.value();
    map.erase(it);
    return 0;
}

int32_t RuntimeState::PostEvent(const CommandMessage& message) {
    // The id is drawn before the lock, so two threads may insert in the opposite order of their
    // ids; order is kept within each thread.
    const int32_t id = m_eventIds.Next();
    std::lock_guard<std::mutex> locker(m_eventMutex);
    m_events.insert(uint32_t(id), message);
    m_eventPosted.notify_all();
    return id;
}

int RuntimeState::RemoveEvent(uint32_t eventId) {
    std::lock_guard<std::mutex> locker(m_eventMutex);
    return m_events.remove(eventId) > 0 ? 0 : -1;
}

int RuntimeState::TakeFirstEvent(CommandMessage* message) {
    return TakeEntry(m_eventMutex, m_events, 0, false, message);
}

int RuntimeState::WaitFirstEvent(CommandMessage* message, int timeoutMs) {
    std::unique_lock<std::mutex> locker(m_eventMutex);
    // Only a wake that comes after this snapshot ends the wait. The predicate also absorbs
    // spurious wake-ups, and a negative timeout counts as 0.
    const uint64_t wakes = m_eventWakes;
    m_eventPosted.wait_for(locker, std::chrono::milliseconds(std::max(0, timeoutMs)),
                           [&] { return !m_events.isEmpty() || m_eventWakes != wakes; });
    // Checked again after the wait: an event in the queue is delivered even if a wake or the
    // timeout ended it. Taking it under the same lock keeps other takers from getting it in
    // between.
    if (m_events.isEmpty())
        return -1;
    *message = m_events.begin().value();
    m_events.erase(m_events.begin());
    return 0;
}

void RuntimeState::WakeEventWaiters() {
    std::lock_guard<std::mutex> locker(m_eventMutex);
    // A counter needs no resetting, unlike a flag: each waiter compares it with its own snapshot,
    // so one call releases them all.
    ++m_eventWakes;
    m_eventPosted.notify_all();
}

void RuntimeState::RegisterRequest(CommandMessage* message) {
    std::lock_guard<std::mutex> locker(m_requestMutex);
    // The id is set before the copy is made, so the stored request carries it too. Register before
    // sending, or an early answer finds no entry.
    message->requestId = m_requestIds.Next();
    m_requests.insert(uint32_t(message->requestId), *message);
}

int RuntimeState::TakeRequest(int32_t requestId, CommandMessage* message) {
    return TakeEntry(m_requestMutex, m_requests, uint32_t(requestId), true, message);
}

int32_t RuntimeState::AddPendingLinkage(PendingLinkage* linkage) {
    linkage->linkageId = m_linkageIds.Next();
    std::lock_guard<std::mutex> locker(m_linkageMutex);
    // Only the item pointer is copied; the clone itself now belongs to the store, so the caller
    // must not delete it.
    m_linkages.insert(uint32_t(linkage->linkageId), *linkage);
    return linkage->linkageId;
}

int RuntimeState::TakePendingLinkage(int32_t linkageId, PendingLinkage* linkage) {
    std::lock_guard<std::mutex> locker(m_linkageMutex);
    auto it = m_linkages.find(uint32_t(linkageId));
    if (it == m_linkages.end())
        return -1;
    *linkage = it.value();
    m_linkages.erase(it);
    return 0;
}

CPlayWndInfo* RuntimeState::GetPreviewWndInfo(int index) {
    return index >= 0 && index < kLivePanes ? m_playWnds[index] : nullptr;
}

CPlayWndInfo* RuntimeState::GetAlarmWndInfo(int index) {
    return index >= 0 && index < kAlarmPanes ? m_playWnds[kAlarmBase + index] : nullptr;
}

CPlayWndInfo* RuntimeState::GetPlaybackWndInfo(int index) {
    return index >= 0 && index < kPlaybackPanes ? m_playWnds[kPlaybackBase + index] : nullptr;
}

namespace {
// A null pane, which the getters return for an index out of range, makes binding do nothing.
void Bind(CPlayWndInfo* wnd, QWidget* render, uint64_t hwnd) {
    if (!wnd)
        return;
    wnd->m_pRenderWnd = render;
    wnd->m_hWnd = hwnd;
}
} // namespace

void RuntimeState::BindPreviewWnd(QWidget* render, uint64_t hwnd, int index) {
    Bind(GetPreviewWndInfo(index), render, hwnd);
}

void RuntimeState::BindAlarmWnd(QWidget* render, uint64_t hwnd, int index) {
    Bind(GetAlarmWndInfo(index), render, hwnd);
}

void RuntimeState::BindPlaybackWnd(QWidget* render, uint64_t hwnd, int index) {
    Bind(GetPlaybackWndInfo(index), render, hwnd);
}

CPlayWndInfo* RuntimeState::FindLivePreviewWnd(int deviceId, int channel) {
    for (int i = 0; i < kLivePanes; ++i) {
        // The mode has to be tested as well, because a reset pane has device 0 and channel 0 and
        // would match that pair.
        if (m_playWnds[i]->m_nMode == 1 && m_playWnds[i]->IsChannel(deviceId, channel))
            return m_playWnds[i];
    }
    return nullptr;
}

CPlayWndInfo* RuntimeState::FindBusyPlaybackWnd(int deviceId, int channel) {
    for (int i = 0; i < kPlaybackPanes; ++i) {
        CPlayWndInfo* wnd = m_playWnds[kPlaybackBase + i];
        if (wnd->m_nMode != 0 && wnd->m_nMode != 1 && wnd->IsChannel(deviceId, channel))
            return wnd;
    }
    return nullptr;
}

NoticeRecord* RuntimeState::AllocNoticeRecord() {
    std::lock_guard<std::mutex> locker(m_noticeMutex);
    NoticeRecord* record = nullptr;
    if (!m_freeNotices.isEmpty()) {
        // A reused record keeps its id and its old fields, including the read flag set on release,
        // until the caller fills it.
        record = m_freeNotices.takeFirst();
    } else {
        record = new NoticeRecord();
        record->noticeId = uint32_t(m_noticeIds.Next());
    }
    m_notices.insert(record->noticeId, record);
    return record;
}

NoticeRecord* RuntimeState::AllocNoticeRecord(const NoticeRecord& fields) {
    // Called before locking, because it takes the same non-recursive mutex.
    NoticeRecord* record = AllocNoticeRecord();
    std::lock_guard<std::mutex> locker(m_noticeMutex);
    // The assignment overwrites the id too, so it is saved and put back; it must stay equal to the
    // record's key in the table.
    const uint32_t id = record->noticeId;
    *record = fields;
    record->noticeId = id;
    return record;
}

// The pointer stays valid until the store is deleted, since released records are kept for reuse,
// but its fields may by then describe a later notice.
NoticeRecord* RuntimeState::FindNoticeRecord(uint32_t noticeId) {
    std::lock_guard<std::mutex> locker(m_noticeMutex);
    return m_notices.value(noticeId, nullptr);
}

NoticeRecord* RuntimeState::ReadNoticeRecord(uint32_t noticeId, NoticeRecord* copy) {
    std::lock_guard<std::mutex> locker(m_noticeMutex);
    NoticeRecord* record = m_notices.value(noticeId, nullptr);
    if (record)
        *copy = *record;
    return record;
}

bool RuntimeState::AcknowledgeNotice(const NoticeRecord& notice) {
    std::lock_guard<std::mutex> locker(m_noticeMutex);
    NoticeRecord* record = m_notices.value(notice.noticeId, nullptr);
    // Ids are reused: if record 5 was released and given out again, a late acknowledgement of the
    // old notice must not mark the new one.
    if (!record || !SameNotice(*record, notice))
        return false;
    record->readFlag = 1;
    return true;
}

bool RuntimeState::FreeNoticeRecord(uint32_t noticeId) {
    std::lock_guard<std::mutex> locker(m_noticeMutex);
    // take gives null for an id not in use, so a second release returns false and cannot put the
    // record on the free list twice.
    NoticeRecord* record = m_notices.take(noticeId);
    if (!record)
        return false;
    record->readFlag = 1;
    m_freeNotices.append(record);
    return true;
}

QByteArray RuntimeState::GetRunningProjectName() const {
    std::lock_guard<std::mutex> locker(m_projectMutex);
    return m_runningProjectName;
}

void RuntimeState::SetRunningProjectName(const QByteArray& name) {
    std::lock_guard<std::mutex> locker(m_projectMutex);
    m_runningProjectName = name;
}

void RuntimeState::SetLogicMdlFactory(CommandRouterFactory make) {
    std::lock_guard<std::mutex> locker(m_logicMutex);
    m_makeLogicMdl = std::move(make);
}

CommandRouter* RuntimeState::GetLogicMdl() {
    std::lock_guard<std::mutex> locker(m_logicMutex);
    // The factory runs under the lock so that simultaneous first callers share one router; it must
    // not call back into the router methods here, which would deadlock.
    if (!m_logicMdl && m_makeLogicMdl)
        m_logicMdl = m_makeLogicMdl();
    return m_logicMdl;
}

void RuntimeState::SetLogicMdl(CommandRouter* router) {
    std::lock_guard<std::mutex> locker(m_logicMutex);
    delete m_logicMdl;
    m_logicMdl = router;
}

void RuntimeState::ReleaseLogicMdl() {
    CommandRouter* logic;
    {
        std::lock_guard<std::mutex> locker(m_logicMutex);
        logic = m_logicMdl;
        m_logicMdl = nullptr;
    }
    // Deleted outside the lock, so router threads that call PostToLogicMdl while ending get false
    // instead of blocking the shutdown.
    delete logic;
}

bool RuntimeState::PostToLogicMdl(const CommandMessage& message) {
    std::lock_guard<std::mutex> locker(m_logicMutex);
    if (!m_logicMdl)
        return false;
    // Posting under the lock keeps the router from being deleted during the call. Unlike
    // GetLogicMdl, this method does not create one.
    m_logicMdl->PostFromUi(message);
    return true;
}
