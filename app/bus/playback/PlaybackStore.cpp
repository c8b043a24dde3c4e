/*
 * Keeps what a playback needs in four maps keyed by an integer id and guarded by three mutexes,
 * the search conditions and search results sharing one. Most single-entry reads and changes go
 * through WithEntry, which finds the entry and runs a small lambda on it under the map's lock. No
 * method holds two of the mutexes at once, so there is no lock order to keep. Record arrays are
 * raw memory: RemoveRecordResult and Clear free them, and only CopyRecordsFor hands out records
 * that outlive that.
 */
#include "PlaybackStore.h"

#include <mutex>

namespace {

// The stored value of id in map through fn under lock; -1 when unknown.
template <typename Map, typename Fn> int WithEntry(std::mutex& lock, Map& map, int id, Fn fn) {
    // The lock is held while fn runs and std::mutex is not recursive, so fn must not call back
    // into a store method that takes the same lock. For an unknown id fn is not run, which leaves
    // a caller's output as it was.
    std::lock_guard<std::mutex> locker(lock);
    auto it = map.find(id);
    if (it == map.end())
        return -1;
    fn(it->second);
    return 0;
}

template <typename Map> int Erase(std::mutex& lock, Map& map, int id) {
    std::lock_guard<std::mutex> locker(lock);
    // map.erase(id) returns how many entries went, 1 or 0, which becomes 0 or -1. It frees no
    // record array, so m_results needs its own removal.
    return map.erase(id) ? 0 : -1;
}

} // namespace

PlaybackStore* PlaybackStore::GetInstance() {
    // The object is never deleted, so its destructor does not run at exit and late callers still
    // find the store.
    static PlaybackStore* store = new PlaybackStore;
    return store;
}

PlaybackStore::~PlaybackStore() {
    Clear();
}

void PlaybackStore::Clear() {
    {
        std::lock_guard<std::mutex> locker(m_resultLock);
        // The result struct has no destructor, so the arrays must go before the map forgets their
        // pointers.
        for (auto& r : m_results)
            delete[] r.second.pRecords;
        m_results.clear();
        m_queries.clear();
    }
    {
        std::lock_guard<std::mutex> locker(m_fileLock);
        m_files.clear();
    }
    std::lock_guard<std::mutex> locker(m_timeLock);
    m_times.clear();
}

int PlaybackStore::AddRecordQuery(int queryId, const RecordQueryInfo& condition) {
    std::lock_guard<std::mutex> locker(m_resultLock);
    m_queries[queryId] = condition;
    return 0;
}

int PlaybackStore::GetRecordQuery(int queryId, RecordQueryInfo* condition) {
    return WithEntry(m_resultLock, m_queries, queryId, [condition](const RecordQueryInfo& c) { *condition = c; });
}

int PlaybackStore::SetRecordQueryStart(int queryId, int startTime) {
    return WithEntry(m_resultLock, m_queries, queryId, [startTime](RecordQueryInfo& c) { c.startTime = startTime; });
}

int PlaybackStore::RemoveRecordQuery(int queryId) {
    // An unknown id is no error here, so Erase's -1 is dropped; a result under the same id stays.
    Erase(m_resultLock, m_queries, queryId);
    return 0;
}

int PlaybackStore::SetRecordResult(int queryId, const RQ_Record_Result_Info& result) {
    std::lock_guard<std::mutex> locker(m_resultLock);
    m_results[queryId] = result;
    return 0;
}

int PlaybackStore::GetRecordResult(int queryId, RQ_Record_Result_Info* result) {
    return WithEntry(m_resultLock, m_results, queryId, [result](const RQ_Record_Result_Info& r) { *result = r; });
}

int PlaybackStore::RemoveRecordResult(int queryId) {
    std::lock_guard<std::mutex> locker(m_resultLock);
    auto it = m_results.find(queryId);
    if (it == m_results.end())
        return -1;
    delete[] it->second.pRecords;
    m_results.erase(it);
    return 0;
}

// The caller must already hold m_resultLock. The first record stands for the whole result: with an
// empty result under id 4 and matching ones under 6 and 9, 4 is skipped, 6 is copied and 9 is not
// reached.
bool PlaybackStore::FindLocked(int deviceId, int channel, RQ_Record_Result_Info* result) {
    for (const auto& r : m_results) {
        const RQ_Record_Result_Info& info = r.second;
        if (info.nCount <= 0 || !info.pRecords)
            continue;
        if (info.pRecords[0].deviceId == deviceId && info.pRecords[0].channel == channel) {
            if (result)
                *result = info;
            return true;
        }
    }
    return false;
}

bool PlaybackStore::HasRecordResultFor(int deviceId, int channel) {
    std::lock_guard<std::mutex> locker(m_resultLock);
    return FindLocked(deviceId, channel, nullptr);
}

bool PlaybackStore::FindRecordResultFor(int deviceId, int channel, RQ_Record_Result_Info* result) {
    std::lock_guard<std::mutex> locker(m_resultLock);
    // The copy still points at the store's array, which the lock no longer protects after the
    // return.
    return FindLocked(deviceId, channel, result);
}

bool PlaybackStore::CopyRecordsFor(int deviceId, int channel, std::vector<RecordFileEntry>* records) {
    std::lock_guard<std::mutex> locker(m_resultLock);
    RQ_Record_Result_Info found;
    if (!FindLocked(deviceId, channel, &found)) {
        records->clear();
        return false;
    }
    // FindLocked accepts only a positive count and a non-null array, so this range is valid.
    records->assign(found.pRecords, found.pRecords + found.nCount);
    return true;
}

int PlaybackStore::AddFilePlayback(int sessionId, const Series_Play_Info_t& entry) {
    std::lock_guard<std::mutex> locker(m_fileLock);
    m_files[sessionId] = entry;
    return 0;
}

int PlaybackStore::SetFilePlaybackPlayType(int sessionId, int playType) {
    // The play type is kept in nReserved2.
    return WithEntry(m_fileLock, m_files, sessionId, [playType](Series_Play_Info_t& e) { e.nReserved2 = playType; });
}

int PlaybackStore::SetFilePlaybackIndex(int sessionId, int fileIndex) {
    return WithEntry(m_fileLock, m_files, sessionId, [fileIndex](Series_Play_Info_t& e) { e.nFileIndex = fileIndex; });
}

Series_Play_Info_t* PlaybackStore::GetFilePlayback(int sessionId) {
    std::lock_guard<std::mutex> locker(m_fileLock);
    auto it = m_files.find(sessionId);
    // Map nodes do not move, so adding or removing other sessions leaves this pointer valid; the
    // lock covers only the lookup, not the caller's use.
    return it == m_files.end() ? nullptr : &it->second;
}

bool PlaybackStore::GetFilePlaybackCopy(int sessionId, Series_Play_Info_t* entry) {
    return WithEntry(m_fileLock, m_files, sessionId, [entry](const Series_Play_Info_t& e) { *entry = e; }) == 0;
}

int PlaybackStore::RemoveFilePlayback(int sessionId) {
    return Erase(m_fileLock, m_files, sessionId);
}

int PlaybackStore::AddTimePlayback(int sessionId, const TimePlaybackEntry& entry) {
    std::lock_guard<std::mutex> locker(m_timeLock);
    m_times[sessionId] = entry;
    return 0;
}

int PlaybackStore::SetTimePlaybackFrom(int sessionId, int playFrom) {
    // Only the play-from time moves: for a range of 1000 to 1120, a seek to 1080 leaves tStart at
    // 1000.
    return WithEntry(m_timeLock, m_times, sessionId, [playFrom](TimePlaybackEntry& e) { e.tPlayFrom = playFrom; });
}

TimePlaybackEntry* PlaybackStore::GetTimePlayback(int sessionId) {
    std::lock_guard<std::mutex> locker(m_timeLock);
    auto it = m_times.find(sessionId);
    return it == m_times.end() ? nullptr : &it->second;
}

bool PlaybackStore::GetTimePlaybackCopy(int sessionId, TimePlaybackEntry* entry) {
    return WithEntry(m_timeLock, m_times, sessionId, [entry](const TimePlaybackEntry& e) { *entry = e; }) == 0;
}

int PlaybackStore::RemoveTimePlayback(int sessionId) {
    return Erase(m_timeLock, m_times, sessionId);
}
