/*
 * Gathers the answers of a timed search in a fixed array under a lock. Run blocks its calling
 * thread for the wait without holding the lock, so Add can fill the array from another thread
 * meanwhile.
 */
#include "SearchCollector.h"

#include <QThread>

#include <cstring>

void SearchCollector::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::memset(m_results, 0, sizeof m_results);
    m_count = 0;
}

bool SearchCollector::Add(const DeviceSearchResult& result) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count >= kMaxResults)
        return false;
    m_results[m_count++] = result;
    return true;
}

void SearchCollector::CopyTo(DeviceSearchResult* results, int* count) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (results)
        std::memcpy(results, m_results, sizeof(DeviceSearchResult) * static_cast<size_t>(m_count));
    if (count)
        *count = m_count;
}

bool SearchCollector::Run(DeviceSearchResult* results, int* count, int timeoutMs, const std::function<void()>& start,
                          const std::function<bool()>& stop) {
    // Emptied before the start, since an answer may arrive while start is still running and would
    // be wiped by a later reset.
    Reset();
    start();
    QThread::msleep(static_cast<unsigned long>(timeoutMs > 0 ? timeoutMs : 0));
    const bool stopped = stop();
    // The answers are copied out even when stop reports failure.
    CopyTo(results, count);
    return stopped;
}
