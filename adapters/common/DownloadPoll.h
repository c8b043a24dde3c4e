#pragma once

// The download progress poll of the pool adapters: while downloads run, the download thread reads
// every download's progress from the SDK each 20 ms and reports it through the download's
// PlayPosCallback as (handle, 100, percent), or as (handle, listed bytes, bytes on disk) for a
// download whose record names its file and listed size (below the listed size until the end, unless
// the file passed it); the end once as (handle, 100, -1), or a failure the SDK tells once as
// (handle, 100, -2), with nothing after either (a download whose record names its file reports the
// bytes on disk just before either). Every running download is polled, however many there are.

#include "FrameThread.h"
#include "MediaRecords.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// An adapter's reading of a download's progress.
class DownloadProgressSource {
public:
    virtual ~DownloadProgressSource() = default;
    static constexpr int kFailed = -2;
    // The percentage done (0-100) of an SDK download, or kFailed when the SDK tells that it failed
    // (its file could not be written, its connection was lost); false when it cannot be read now.
    virtual bool ReadDownloadPercent(int vendorHandle, int* percent) = 0;
};

class DownloadPoll {
public:
    static constexpr int kIntervalMs = 20;

    DownloadPoll(MediaRecords* records, DownloadProgressSource* source) : m_records(records), m_source(source) {}
    ~DownloadPoll() { Stop(); }

    // A download record was added: the poll runs (the thread starts with the first download).
    void Watch();
    // A download record was removed: returns once no report of it can follow (at once when called
    // from a report, on the poll thread).
    void Forget();
    // Ends the poll thread.
    void Stop();
    // One pass over every running download; whether any is still running. (The thread's work;
    // tests call it directly.)
    bool PollOnce();

private:
    static int DownloadProgressPoll(void* context);
    void Run();
    void PollDownload(int vendorHandle);
    // (listed bytes, bytes on disk) in place of (100, percent) when the record names its file.
    static void FileProgress(const PlaybackRecord& record, int* total, int* done);

    MediaRecords* m_records;
    DownloadProgressSource* m_source;
    std::mutex m_lock; // the fields below
    std::condition_variable m_wake;
    uint64_t m_generation = 0; // counts Watch calls
    bool m_stop = false;
    std::mutex m_passLock; // held by a pass
    std::atomic<std::thread::id> m_pollThread{};
    FrameThread m_thread;
};
