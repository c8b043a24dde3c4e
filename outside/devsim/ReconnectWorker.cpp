/*
 * Runs a round on one thread whenever an interval passes without a settings change and rounds are
 * enabled. The setters change their values under the mutex, raise m_changes and wake the thread to
 * wait anew. stop() joins the thread, so a round must not call it.
 */
#include "ReconnectWorker.h"

#include <chrono>

namespace devsim {

void ReconnectWorker::start(std::function<void()> round) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_round = std::move(round);
    m_thread = std::thread(&ReconnectWorker::run, this);
}

void ReconnectWorker::stop() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // Moved out so that the join below runs without the mutex, which run() needs to wake and
        // see m_stop.
        worker = std::move(m_thread);
    }
    m_wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void ReconnectWorker::setInterval(uint32_t milliseconds, bool enabled) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (milliseconds > 0)
            m_intervalMs = milliseconds;
        m_enabled = enabled;
        ++m_changes;
    }
    m_wake.notify_all();
}

void ReconnectWorker::setTestInterval(uint32_t milliseconds) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_testIntervalMs = milliseconds;
        ++m_changes;
    }
    m_wake.notify_all();
}

void ReconnectWorker::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const uint32_t interval = m_testIntervalMs ? m_testIntervalMs : m_intervalMs;
        const uint64_t seen = m_changes;
        // The result is the predicate's: true for a stop or a change, false for a full interval.
        // Spurious wake-ups do not end the wait.
        const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(interval),
                                           [this, seen] { return m_stop || m_changes != seen; });
        if (m_stop)
            return;
        if (woken || !m_enabled)
            continue; // a new interval: wait again
        const std::function<void()> round = m_round;
        // Unlocked so that settings and stop() are not held up by a slow round.
        lock.unlock();
        round();
        lock.lock();
    }
}

} // namespace devsim
