#include "DownloadPoll.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include <sys/stat.h>

void DownloadPoll::Watch() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop)
            return;
        ++m_generation;
        m_thread.Start(&DownloadPoll::DownloadProgressPoll, this); // nothing when it runs already
    }
    m_wake.notify_all();
}

void DownloadPoll::Forget() {
    if (m_pollThread.load() == std::this_thread::get_id())
        return;
    std::lock_guard<std::mutex> pass(m_passLock);
}

void DownloadPoll::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.Join();
}

int DownloadPoll::DownloadProgressPoll(void* context) {
    static_cast<DownloadPoll*>(context)->Run();
    return 0;
}

void DownloadPoll::Run() {
    m_pollThread = std::this_thread::get_id();
    for (;;) {
        uint64_t seen;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            seen = m_generation;
            m_wake.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return m_stop; });
            if (m_stop)
                break;
        }
        if (PollOnce())
            continue;
        std::unique_lock<std::mutex> lock(m_lock); // idle until the next download
        m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop)
            break;
    }
    m_pollThread = std::thread::id();
}

bool DownloadPoll::PollOnce() {
    std::lock_guard<std::mutex> pass(m_passLock);
    for (int handle : m_records->RunningDownloads())
        PollDownload(handle);
    return !m_records->RunningDownloads().empty();
}

void DownloadPoll::PollDownload(int vendorHandle) {
    PlaybackRecord record;
    if (!m_records->FindPlay(vendorHandle, &record) || !record.IsDownload() || record.finished)
        return;
    int percent = -1;
    if (!m_source->ReadDownloadPercent(vendorHandle, &percent))
        return; // read again at the next pass
    if (percent == DownloadProgressSource::kFailed || percent == 100) {
        if (!m_records->FinishDownload(vendorHandle))
            return;
        // A download that fails before a pass saw it run (a fast link fills a small disk within one
        // interval) still shows how far it came.
        int total = 100;
        int done = -1;
        FileProgress(record, &total, &done);
        // How far it came, also at its end: a file that came to more than its listed size is seen so
        // even when it all came within one interval.
        if (done >= 0)
            record.position(record.handle, total, done, record.user);
        record.position(record.handle, 100, percent == 100 ? -1 : -2, record.user);
        return;
    }
    if (percent < 0 || percent > 100)
        return;
    int total = 100;
    int done = percent;
    FileProgress(record, &total, &done);
    record.position(record.handle, total, done, record.user);
}

void DownloadPoll::FileProgress(const PlaybackRecord& record, int* total, int* done) {
    if (record.savePath.empty() || record.listedBytes <= 1 || record.listedBytes > INT_MAX)
        return;
    struct stat info;
    if (::stat(record.savePath.c_str(), &info) != 0)
        return;
    // Below the whole until the SDK tells the end (a listed size is rounded), unless the file passed
    // it: a device that sends more than it listed is seen doing so.
    *total = static_cast<int>(record.listedBytes);
    *done = info.st_size > record.listedBytes ? static_cast<int>(std::min<int64_t>(info.st_size, INT_MAX))
                                              : static_cast<int>(std::min<int64_t>(info.st_size, record.listedBytes - 1));
}
