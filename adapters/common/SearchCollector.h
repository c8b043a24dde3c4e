#pragma once

// The LAN search collector: the answers of one search, at most 100 (the host's array holds 100);
// answers beyond that are dropped. Answers arrive on the SDK's thread.

#include "DeviceAdapterTypes.h"

#include <functional>
#include <mutex>

class SearchCollector {
public:
    static constexpr int kMaxResults = 100;

    // Empties the collector for a new search.
    void Reset();
    // Keeps one answer; false (dropped) when 100 are kept.
    bool Add(const DeviceSearchResult& result);
    // Copies the answers kept to results (kMaxResults entries) and their number to count.
    void CopyTo(DeviceSearchResult* results, int* count) const;
    // One search of an SDK that reports answers through a callback: empties the collector, starts
    // the SDK's search, waits timeoutMs, stops it and copies the answers out; the stop's answer.
    bool Run(DeviceSearchResult* results, int* count, int timeoutMs, const std::function<void()>& start,
             const std::function<bool()>& stop);

private:
    mutable std::mutex m_lock;
    DeviceSearchResult m_results[kMaxResults] = {};
    int m_count = 0;
};
