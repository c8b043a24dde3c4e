/*
 * Builds an event from a flag, a mutex and a condition variable. Set raises the flag and Wait
 * tests it, so a Set that comes before the Wait is not lost. After Close, Set, Reset and Wait
 * fail.
 */
#include "Event.h"

#include <chrono>
#include <sys/time.h>

CEvent::CEvent(const char* /*name*/, bool initialState, bool manualReset)
    : m_signalled(initialState), m_manualReset(manualReset), m_closed(0) {}

CEvent::~CEvent() {
    Close();
}

int CEvent::Set() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return -1;
    m_signalled = true;
    if (m_manualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
    return 0;
}

int CEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return -1;
    m_signalled = false;
    return 0;
}

int CEvent::Wait(const struct timeval* timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_signalled || m_closed; };
    if (!timeout) {
        m_cond.wait(lock, ready);
    } else {
        // Microseconds are cut to whole milliseconds: 1 s and 500999 us wait 1500 ms.
        const long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
        if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready))
            return -1;
    }
    if (m_closed)
        return -1;
    // Still under the mutex, so one Set lets one waiter through.
    if (!m_manualReset)
        m_signalled = false;
    return 0;
}

int CEvent::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_closed) {
        m_closed = 1;
        m_cond.notify_all();
    }
    return 0;
}
