#pragma once

// The record-query worker of the pool adapters (Korv_QueryRecrodFile): one search at a time on the
// adapter's query thread, over the adapter's SDK file search, with exactly one callback per search
// started: count > 0 entries, 0 none found, -1 the SDK refused the search. The search goes on until
// the SDK has no more files or the query's maximum is reached (kMaxEntries without a maximum), so a
// day of short files is listed to its end.

#include "DeviceAdapterTypes.h"
#include "DeviceCountLimits.h"
#include "FrameThread.h"

#include <memory>
#include <mutex>

// An adapter's SDK file search, driven by the worker on the query thread.
class RecordFileSource {
public:
    enum Fetch { FileFound, StillSearching, SearchEnded };
    virtual ~RecordFileSource() = default;
    // Starts the SDK's search for the query; false when the SDK refused it.
    virtual bool StartFileSearch(const RecordQueryInfo& query) = 0;
    // The next answer; with FileFound the record type, times, file name and size of entry are set.
    virtual Fetch NextFile(RecordFileEntry* entry) = 0;
    // Ends the SDK's search (also after a refused start).
    virtual void CloseFileSearch() = 0;
};

class RecordQuery {
public:
    static constexpr int kMaxEntries = DeviceCountLimits::kMaxRecordEntries; // bounds the memory of one answer
    static constexpr int kBusyPauseMs = 5;

    explicit RecordQuery(RecordFileSource* source) : m_source(source) {}
    ~RecordQuery() { Wait(); }

    // Copies the query and starts the worker: 0, or -1 while a search runs (or without a query).
    // Without a callback nothing is searched.
    int QueryRecordFiles(const RecordQueryInfo* query, RecordQueryCallback callback, void* user);
    // Returns once no search runs.
    void Wait();

private:
    static int RecordQueryWorker(void* context);
    void Run();

    RecordFileSource* m_source;
    std::mutex m_lock; // admission and the slots below
    std::unique_ptr<RecordQueryInfo> m_copy;
    RecordQueryCallback m_callback = nullptr;
    void* m_user = nullptr;
    FrameThread m_thread;
};
