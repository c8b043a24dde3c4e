/*
 * Serves the playback requests of the bus. A request's id leads to an entry in the playback store,
 * the entry to a device channel, and the channel to the one session kept under its key. A handler
 * that succeeds answers by itself and returns 0. A record search takes another way: its request is
 * parked, a context waits in a global set, and the adapter's callback stores the records and sends
 * the reply.
 */
#include "CPlayBackMdl.h"

#include "CommonHelpers.h"
#include "DeviceRef.h"
#include "NetSdkInterface.h"
#include "PlaybackStore.h"
#include "RecordQueryContext.h"
#include "SdkRegistry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace {

// The searches still running, so that a module going away leaves their contexts without a module.
std::mutex g_queryLock;
// Guarded by g_queryLock. A context is deleted under that lock by whoever takes it out of the set.
std::set<RecordQueryContext*> g_queries;

constexpr int kModeFile = 0;
constexpr int kModeTime = 1;
constexpr int kModeDownloadFile = 2;
constexpr int kModeDownloadTime = 3;

// Only a start checks its mode beforehand; in the other requests an unknown mode counts as by
// time.
bool ByFile(int mode) {
    return mode == kModeFile || mode == kModeDownloadFile;
}

} // namespace

CPlayBackMdl::CPlayBackMdl(CProcessBase* router, SdkRegistry* registry, DecodeChannelManager* channels,
                           PlaybackStore* store)
    : CProcessBase(router, false), m_registry(registry), m_channels(channels),
      m_store(store ? store : PlaybackStore::GetInstance()) {}

CPlayBackMdl::~CPlayBackMdl() {
    Stop(-1);
    TearDown();
}

// May run more than once: a second pass finds no context of this module and no session. The
// contexts are not deleted here, because the adapters still hold their pointers and the callback
// frees them.
void CPlayBackMdl::TearDown() {
    {
        // The callback delivers its result under this same lock, so once the loop is done no
        // search result can enter this module any more.
        std::lock_guard<std::mutex> guard(g_queryLock);
        for (RecordQueryContext* context : g_queries)
            if (context->module == this)
                context->module = nullptr;
    }
    RemoveAllSessions();
}

QString CPlayBackMdl::KeyOf(int deviceId, int channel) {
    return QStringLiteral("%1:%2").arg(deviceId).arg(channel);
}

void CPlayBackMdl::Answer(const RoutedMessage& request, int result) {
    RoutedMessage reply;
    MakeReply(request, &reply, result);
    SendToModule(reply, nullptr);
}

int CPlayBackMdl::DealWithOneRequest(const RoutedMessage& request) {
    switch (request.message.code) {
    case kCodeQueryRecords:
        return QueryRecords(request);
    case kCodeStart:
        return StartPlayback(request);
    case kCodeStop:
        return StopPlayback(request);
    case kCodePause:
        return TogglePause(request);
    case kCodeSeek:
        return Seek(request);
    case kCodeSpeed:
        return PlaybackControl(request);
    default:
        // 408 (decode parameters) is sent by nothing; answered like any unknown code.
        return -1;
    }
}

int CPlayBackMdl::QueryRecords(const RoutedMessage& request) {
    RecordQueryInfo condition;
    if (m_store->GetRecordQuery(request.message.param1, &condition) != 0)
        return -1;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(condition.deviceId));
    if (!device || device->LoginHandle == 0)
        return kQueryDeviceOffline;
    NetSdkInterface* adapter = (m_registry ? m_registry : SdkRegistry::GetInstance())->GetNetSdk(device->LoginMaker());
    if (!adapter)
        return -1;
    auto* context = new RecordQueryContext{ParkRequest(request), this};
    {
        // Entered before the adapter is called: the callback may come before that call returns,
        // and a context not in the set would be dropped as foreign.
        std::lock_guard<std::mutex> guard(g_queryLock);
        g_queries.insert(context);
    }
    // The search runs under the device's present login, whatever the stored condition held.
    condition.login = device->LoginHandle;
    int result = -1;
    {
        // The mark lives for the adapter call alone; the bookkeeping after it is not counted as
        // device time.
        DeviceCallWatch::Mark mark(DeviceCalls(), device->LoginMaker(),
                                   QStringLiteral("record search of %1").arg(DeviceLogName(*device)));
        result = adapter->Korv_QueryRecrodFile(&condition, &CPlayBackMdl::OnRecordQueryDone, context);
    }
    if (result == 0) {
        m_searchingAdapters.insert(adapter);
        return 0;
    }
    // Refused: no callback will come, so the parked request and the context go now.
    RoutedMessage parked;
    TakeParkedRequest(context->parkedId, &parked);
    {
        std::lock_guard<std::mutex> guard(g_queryLock);
        g_queries.erase(context);
        delete context;
    }
    // A refusal by an adapter that accepted a search earlier passes its own code on. A first
    // search refused with -1 answers -2, while the same refusal after an accepted one answers -1.
    return m_searchingAdapters.count(adapter) ? result : kQueryNotServed;
}

// Holds g_queryLock through the whole delivery, so a TearDown on another thread waits until the
// result is handled.
void CPlayBackMdl::OnRecordQueryDone(const RecordFileEntry* records, int count, void* user) {
    auto* context = static_cast<RecordQueryContext*>(user);
    std::lock_guard<std::mutex> guard(g_queryLock);
    // The pointer is only compared here, not followed, so a context that is already gone does no
    // harm.
    if (!g_queries.erase(context))
        return; // not one of ours
    if (context->module) {
        // A count of 5 passes the records on, 0 becomes an empty result, and any negative count
        // becomes -1.
        if (count > 0)
            context->module->OnRecordQueryResult(records, count, context->parkedId);
        else
            context->module->OnRecordQueryResult(nullptr, count == 0 ? 0 : -1, context->parkedId);
    }
    delete context;
}

void CPlayBackMdl::OnRecordQueryResult(const RecordFileEntry* records, int n, int parkedId) {
    RoutedMessage request;
    if (TakeParkedRequest(parkedId, &request) != 0)
        return; // no such parked request: nothing is stored and nothing answered
    int result = -1;
    if (n >= 0) {
        const int queryId = request.message.param1;
        RQ_Record_Result_Info old;
        RQ_Record_Result_Info stored;
        // Results of one query id add up: 100 stored records and 20 new ones give nCount 120 and
        // nNewCount 20, with the new ones at the end.
        if (m_store->GetRecordResult(queryId, &old) == 0) {
            stored.nCount = old.nCount + n;
            stored.nNewCount = n;
            if (stored.nCount > 0) {
                stored.pRecords = new RecordFileEntry[size_t(stored.nCount)];
                if (old.nCount > 0)
                    std::memcpy(stored.pRecords, old.pRecords, sizeof(RecordFileEntry) * size_t(old.nCount));
                if (n > 0)
                    std::memcpy(stored.pRecords + old.nCount, records, sizeof(RecordFileEntry) * size_t(n));
            }
            // Comes after the memcpy above, which still reads old.pRecords.
            m_store->RemoveRecordResult(queryId);
        } else if (n > 0) {
            stored.nCount = stored.nNewCount = n;
            stored.pRecords = new RecordFileEntry[size_t(n)];
            std::memcpy(stored.pRecords, records, sizeof(RecordFileEntry) * size_t(n));
        }
        // With no earlier result and no new records a default result is stored, so the id has a
        // result even when nothing was found.
        m_store->SetRecordResult(queryId, stored);
        result = 0;
    }
    RoutedMessage reply;
    MakeReply(request, &reply, result);
    // Takes the place of whatever MakeReply left in param1, so the query id cannot be read from
    // there.
    reply.message.param1 = result;
    SendToModule(reply, nullptr);
}

// Fills only the copy asked for, file or time, together with the device channel; the other one
// keeps its defaults and must not be used.
bool CPlayBackMdl::LookUp(bool byFile, int sessionId, Entry* entry) {
    if (byFile) {
        if (!m_store->GetFilePlaybackCopy(sessionId, &entry->file))
            return false;
        entry->deviceId = entry->file.nDevId;
        entry->channel = entry->file.nChannel;
        return true;
    }
    if (!m_store->GetTimePlaybackCopy(sessionId, &entry->time))
        return false;
    entry->deviceId = entry->time.nDevId;
    entry->channel = entry->time.nChannel;
    return true;
}

PlaybackSession* CPlayBackMdl::SessionOf(bool byFile, int sessionId, Entry* entry) {
    return LookUp(byFile, sessionId, entry) ? FindSession(entry->deviceId, entry->channel) : nullptr;
}

PlaybackSession* CPlayBackMdl::FindSession(int deviceId, int channel) {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    auto it = m_sessions.find(KeyOf(deviceId, channel));
    return it == m_sessions.end() ? nullptr : it->second;
}

int CPlayBackMdl::SessionCount() {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    return int(m_sessions.size());
}

int CPlayBackMdl::StartPlayback(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    const int mode = m.param2;
    if (mode < kModeFile || mode > kModeDownloadTime)
        return -1;
    Entry entry;
    if (!LookUp(ByFile(mode), m.param1, &entry))
        return -1;
    const bool download = mode == kModeDownloadFile || mode == kModeDownloadTime;
    // A target that filled the whole field has lost its end: refused, never cut into another name.
    if (download && std::memchr(m.text, '\0', sizeof m.text) == nullptr)
        return -1;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(entry.deviceId));
    if (!device)
        return -7;
    PlaybackSession* session;
    {
        std::lock_guard<std::mutex> locker(m_sessionLock);
        // operator[] puts a null in for a new channel; it is filled before the lock goes, so no
        // other user of the map meets it.
        PlaybackSession*& slot = m_sessions[KeyOf(entry.deviceId, entry.channel)];
        if (!slot) {
            slot = new PlaybackSession(this, m_registry, m_channels, m_clock, m_opener);
            slot->SetDeviceCalls(DeviceCalls());
            if (m_steadyClock)
                slot->SetSteadyClock(m_steadyClock);
        } else if (slot->Handle() != 0) {
            // The key knows only device and channel, so a running playback also refuses a download
            // of the same channel, and the other way round.
            return -10;
        }
        session = slot;
    }
    if (mode == kModeDownloadFile)
        session->SetOpenPicture(entry.file.bForView);
    if (download)
        session->SetPath(QString::fromUtf8(m.text));
    // Runs outside m_sessionLock, so SessionCount and FindSession need not wait for the device.
    const int handle = ByFile(mode) ? session->StartByFile(download, entry.file, m.deviceId != 0, 0)
                                    : session->StartByTime(download, entry.time);
    // A failed start leaves its session in the map; the next start on the channel takes it again
    // if its handle is 0.
    if (!handle)
        return download ? session->StartError() : -1;
    Answer(request, 0);
    return 0;
}

int CPlayBackMdl::StopPlayback(const RoutedMessage& request) {
    Entry entry;
    if (!LookUp(ByFile(request.message.param2), request.message.param1, &entry))
        return -1;
    std::unique_ptr<PlaybackSession> session;
    {
        std::lock_guard<std::mutex> locker(m_sessionLock);
        auto it = m_sessions.find(KeyOf(entry.deviceId, entry.channel));
        if (it == m_sessions.end())
            return -1;
        // The session passes from the map to the unique_ptr, so it is deleted on every way out,
        // and Stop runs without the lock.
        session.reset(it->second);
        m_sessions.erase(it);
    }
    const int mode = request.message.param2;
    if ((mode == kModeDownloadFile || mode == kModeDownloadTime) && request.message.param3 != 0)
        session->EndedByFailure();
    session->Stop();
    // Deleted before the answer leaves, so whoever starts the channel again on that answer meets
    // no remains of this session.
    session.reset();
    Answer(request, 0);
    return 0;
}

int CPlayBackMdl::TogglePause(const RoutedMessage& request) {
    Entry entry;
    PlaybackSession* session = SessionOf(ByFile(request.message.param2), request.message.param1, &entry);
    if (!session)
        return -1;
    if (!session->TogglePause())
        return 1;
    Answer(request, 0);
    return 0;
}

int CPlayBackMdl::Seek(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    const bool byFile = ByFile(m.param2);
    Entry entry;
    PlaybackSession* session = SessionOf(byFile, m.param1, &entry);
    if (!session)
        return -1;
    // By file the position is in the request. By time it is in the stored entry, so the sender
    // updates the store before it posts, as SeekSynchronized does.
    const bool sought =
        byFile ? session->SeekFile(m.param7, entry.file, m.deviceId) : session->SeekTime(entry.time, m.deviceId);
    if (!sought)
        return -1;
    Answer(request, 0);
    return 0;
}

int CPlayBackMdl::PlaybackControl(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    Entry entry;
    // param2 is a playback kind here, not one of the four modes, so it is compared with 0 and does
    // not go through ByFile.
    PlaybackSession* session = SessionOf(m.param2 == 0, m.param1, &entry);
    if (!session || !session->PlaybackControl(m.param3, m.param7))
        return -1;
    Answer(request, 0);
    return 0;
}

void CPlayBackMdl::RemoveAllSessions() {
    std::map<QString, PlaybackSession*> sessions;
    {
        std::lock_guard<std::mutex> locker(m_sessionLock);
        // The map is emptied in one step under the lock; the stops and deletes below may take long
        // and run without it.
        sessions.swap(m_sessions);
    }
    // Every monitor ends before a stop may wait for its device.
    for (auto& s : sessions)
        s.second->StopMonitor();
    for (auto& s : sessions)
        delete s.second;
}

// The session is read during the call and must outlive it. Its id travels in deviceId, which holds
// no device here, and the event type decides which field takes the value; a finished download
// sends its path instead.
void CPlayBackMdl::OnPlaybackEvent(int eventType, PlaybackSession* session, int value) {
    RoutedMessage event;
    event.message.code = kEventPlaybackProgress;
    event.message.kind = kMessageNotify;
    event.message.param1 = eventType;
    event.message.param2 = session->Kind();
    event.message.deviceId = session->SessionId();
    if (eventType == 3 || eventType == kPicturesEvent)
        event.message.param7 = value;
    else if (eventType == 7)
        event.message.result = value; // why it failed (DownloadFailure), or 0
    else if (eventType == 8)
        CopyTextField(event.message.text, sizeof event.message.text, session->FinalPath());
    event.source = kModulePlayBack;
    event.destination = kModuleUi;
    SendToModule(event, nullptr);
}
