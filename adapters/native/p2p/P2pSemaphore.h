#pragma once
// A semaphore with maximum 1: a release while it is already set changes nothing.
#include <chrono>
#include <condition_variable>
#include <mutex>

class P2pSemaphore {
public:
    void Release() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_set = true;
        m_cond.notify_one();
    }
    // Waits up to the given milliseconds; true when it was released.
    bool Wait(int milliseconds) {
        std::unique_lock<std::mutex> guard(m_lock);
        bool got = m_cond.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
        m_set = false;
        return got;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_set = false;
};
