/*
 * Runs a file search on its own thread and delivers the result in one callback there.
 * QueryRecordFiles leaves the query and callback in slots under m_lock; Run moves them out, then
 * drives the source from start through repeated fetches to close. The entries belong to Run, so
 * the callback's pointer is good only during the call.
 */
#include "RecordQuery.h"

#include <algorithm>
#include <cstring>
#include <vector>

int RecordQuery::QueryRecordFiles(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    if (!query)
        return -1;
    // The worker outlives this call, so it gets its own copy of the caller's query.
    auto copy = std::make_unique<RecordQueryInfo>(*query);
    std::lock_guard<std::mutex> lock(m_lock); // admission: one caller at a time
    // Checked and started under one lock, so two callers cannot both find the thread idle.
    if (m_thread.Running())
        return -1;
    if (!callback)
        return 0;
    m_copy = std::move(copy);
    m_callback = callback;
    m_user = user;
    m_thread.Start(&RecordQuery::RecordQueryWorker, this);
    return 0;
}

void RecordQuery::Wait() {
    // Joins without m_lock: the worker takes that lock in Run, and holding it here could leave
    // both waiting.
    m_thread.Join();
}

int RecordQuery::RecordQueryWorker(void* context) {
    static_cast<RecordQuery*>(context)->Run();
    return 0;
}

void RecordQuery::Run() {
    std::unique_ptr<RecordQueryInfo> query;
    RecordQueryCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        query = std::move(m_copy);
        callback = m_callback;
        user = m_user;
    }
    if (!query || !callback)
        return;
    // A maximum of 0 or less means no limit of the query's own, and a larger one than kMaxEntries
    // is cut to it.
    const int most = query->maxResults > 0 ? std::min(query->maxResults, kMaxEntries) : kMaxEntries;
    // Grows with the files found: the maximum is usually far beyond what a device holds.
    std::vector<RecordFileEntry> entries;
    RecordFileEntry blank;
    std::memset(&blank, 0, sizeof blank);
    if (!m_source->StartFileSearch(*query)) {
        callback(&blank, -1, user);
        m_source->CloseFileSearch();
        return;
    }
    int count = 0;
    while (count < most) {
        RecordFileEntry entry = blank;
        const RecordFileSource::Fetch fetch = m_source->NextFile(&entry);
        // A busy answer does not count towards the maximum; the pause keeps the loop from
        // spinning.
        if (fetch == RecordFileSource::StillSearching) {
            CMyThread::Sleep(kBusyPauseMs);
            continue;
        }
        // Any other answer ends the search, and the files found before it are still delivered.
        if (fetch != RecordFileSource::FileFound)
            break;
        entry.deviceId = query->deviceId;
        entry.localFlag = 0;
        entry.typeAboveTen = 0;
        entry.channel = static_cast<uint8_t>(query->channel);
        entries.push_back(entry);
        ++count;
    }
    // With nothing found the callback still gets a valid pointer, to a zeroed entry, and count 0.
    callback(count > 0 ? entries.data() : &blank, count, user);
    m_source->CloseFileSearch();
}
