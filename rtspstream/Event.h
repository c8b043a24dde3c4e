#pragma once

#include <condition_variable>
#include <mutex>

struct timeval;

// Event object: auto reset (one waiter released per Set) unless created with manual reset.
class CEvent {
public:
    CEvent(const char* name = nullptr, bool initialState = false, bool manualReset = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    int Set();
    int Reset();
    // Null waits without limit. Returns 0 when signalled, -1 on time-out or after Close.
    int Wait(const struct timeval* timeout);
    int Close();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled;
    bool m_manualReset;
    int m_closed;
};
