#pragma once

#include "CMyThread.h"
#include "RecordIndex.h"

#include <atomic>
#include <mutex>

// The index of local recordings and pictures, and the cleanup that deletes the oldest manual
// recordings when their disk runs short. Only files inside the manual-recording folder are ever
// deleted; a cleanup looks at each indexed recording of the drive at most once, passing over those
// it cannot remove, and ends when the drive has room or every row was looked at; Stop ends it at
// the next pass.
class RecordStorageManager : public CMyThread {
public:
    static RecordStorageManager* GetInstance();
    static void ReleaseInstance();

    bool AddRecord(RecordFileEntry entry);
    // Entries whose files exist, at most the smaller of capacity and the query's maximum (none
    // for a count below 1); rows of missing files are deleted. 0 none, -1 failure.
    int32_t QueryRecords(RecordQueryInfo query, RecordFileEntry* results, int32_t capacity);
    // which nonzero: select 50 rows per pass, zero: 10. wait blocks until the cleanup has ended.
    void StartCleanup(int32_t which, bool wait);
    void Stop();

private:
    RecordStorageManager();
    ~RecordStorageManager() override;

    void WaitForEnd();
    static int CleanupThread(void* context);
    void CleanupLoop();
    // One pass for one request, on the rows after lookedAt (moved on past the rows it dealt
    // with); false when the request is satisfied or no row is left to look at.
    bool CleanupPass(int selectLimit, const QString& drive, const QString& folder, qint64* lookedAt);

    RecordIndex m_index;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_shutdown{false};
    std::atomic<bool> m_requestA{false};
    std::atomic<bool> m_requestB{false};
    std::mutex m_endMutex;
};
