#pragma once

// What a test hook holds inside an adapter call until the test releases it (at most holdSeconds), as
// a device that takes long to answer does; Left tells whether the held call has returned.

#include <chrono>
#include <condition_variable>
#include <mutex>

class HeldCall {
public:
    explicit HeldCall(int holdSeconds = 10) : m_holdSeconds(holdSeconds) {}
    void Hold() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(m_holdSeconds), [this] { return m_released; });
        m_left = true;
    }
    bool AwaitInside() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_inside; });
    }
    bool Left() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_left;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const int m_holdSeconds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false, m_released = false, m_left = false;
};
