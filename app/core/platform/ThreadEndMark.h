#pragma once

#include <QThread>

#include <atomic>

// The end of a thread body as the joining thread sees it. QThread::wait wakes the joiner through a
// futex inside Qt, out of the thread sanitizer's sight; a release store at the end of run() and an
// acquire spin after wait() order the thread's last accesses before the joiner's next ones.
class ThreadEndMark {
public:
    // Before the thread is started.
    void Started() {
        m_ended.store(false, std::memory_order_relaxed);
        m_started.store(true, std::memory_order_relaxed);
    }
    // The last statement of run().
    void Ended() { m_ended.store(true, std::memory_order_release); }
    // After wait() returned true; returns at once for a thread that was never started.
    void AwaitEnd() const {
        if (!m_started.load(std::memory_order_relaxed))
            return;
        while (!m_ended.load(std::memory_order_acquire))
            QThread::yieldCurrentThread();
    }

private:
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_ended{false};
};
