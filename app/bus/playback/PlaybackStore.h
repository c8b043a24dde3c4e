#pragma once

#include "DeviceAdapterTypes.h"
#include "RQ_Record_Result_Info.h"
#include "Series_Play_Info_t.h"
#include "TimePlaybackEntry.h"

#include <mutex>

#include <map>
#include <vector>

// The table through which the playback page, the playback facade and the playback module exchange what
// does not fit into a command message: record-search conditions and their results by query id, and the
// entries of running file and time playbacks and downloads by session id. Each map has its lock; the
// two record-search maps share one.
//
// Threads other than the GUI thread read entries as copies (GetFilePlaybackCopy, GetTimePlaybackCopy)
// and change them through the locked setters: an entry may be removed at any moment by another thread.
// The playback facade removes entries on the thread that dispatches the bus's answers, so a pointer
// from a getter is good only while no answer can arrive; the facade itself works on copies.
class PlaybackStore {
public:
    static PlaybackStore* GetInstance();

    // Copies the condition under the id (replacing); 0.
    int AddRecordQuery(int queryId, const RecordQueryInfo& condition);
    // 0 and the copy, -1 when the id is unknown.
    int GetRecordQuery(int queryId, RecordQueryInfo* condition);
    // Moves the stored condition's start time; 0, or -1 when the id is unknown.
    int SetRecordQueryStart(int queryId, int startTime);
    // Always 0.
    int RemoveRecordQuery(int queryId);

    // Stores the result under the id (replacing one there without freeing its array: remove it first); 0.
    int SetRecordResult(int queryId, const RQ_Record_Result_Info& result);
    // 0 and a copy sharing the store's array, -1 when unknown.
    int GetRecordResult(int queryId, RQ_Record_Result_Info* result);
    // Frees the array and erases the result; 0, or -1 when unknown.
    int RemoveRecordResult(int queryId);
    // Whether a stored result with records has a first record of this device and channel.
    bool HasRecordResultFor(int deviceId, int channel);
    // As above, and copies the first such result in ascending query id order.
    bool FindRecordResultFor(int deviceId, int channel, RQ_Record_Result_Info* result);
    // The records of that same result copied under the lock (another thread may replace the result
    // while the caller reads them); false, and records emptied, when there is none.
    bool CopyRecordsFor(int deviceId, int channel, std::vector<RecordFileEntry>* records);

    int AddFilePlayback(int sessionId, const Series_Play_Info_t& entry);
    // 0, or -1 when unknown.
    int SetFilePlaybackPlayType(int sessionId, int playType);
    int SetFilePlaybackIndex(int sessionId, int fileIndex);
    // GUI thread only: the stored entry, valid until it is removed.
    Series_Play_Info_t* GetFilePlayback(int sessionId);
    // A copy taken under the lock; false when unknown.
    bool GetFilePlaybackCopy(int sessionId, Series_Play_Info_t* entry);
    int RemoveFilePlayback(int sessionId);

    int AddTimePlayback(int sessionId, const TimePlaybackEntry& entry);
    // 0, or -1 when unknown.
    int SetTimePlaybackFrom(int sessionId, int playFrom);
    // GUI thread only: the stored entry, valid until it is removed.
    TimePlaybackEntry* GetTimePlayback(int sessionId);
    bool GetTimePlaybackCopy(int sessionId, TimePlaybackEntry* entry);
    int RemoveTimePlayback(int sessionId);

    // Frees every result and drops every entry (tests; the program's store lives as long as it does).
    void Clear();

    PlaybackStore() = default;
    ~PlaybackStore();
    PlaybackStore(const PlaybackStore&) = delete;
    PlaybackStore& operator=(const PlaybackStore&) = delete;

private:
    bool FindLocked(int deviceId, int channel, RQ_Record_Result_Info* result);

    std::map<int, RecordQueryInfo> m_queries;
    std::map<int, RQ_Record_Result_Info> m_results;
    std::mutex m_resultLock;
    std::map<int, Series_Play_Info_t> m_files;
    std::mutex m_fileLock;
    std::map<int, TimePlaybackEntry> m_times;
    std::mutex m_timeLock;
};
