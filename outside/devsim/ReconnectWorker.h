// The reconnection worker of the SDK stand-ins: runs a round (logging lost logins in again) at the
// SDK's reconnect interval on its own thread, while reconnection is enabled. A changed interval
// starts a new wait at once; stop() returns once no round runs any more.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace devsim {

class ReconnectWorker {
public:
    ~ReconnectWorker() { stop(); }

    // Starts the thread; nothing when it runs already.
    void start(std::function<void()> round);
    void stop();
    // The SDK's setting: the interval (0 keeps the one set before) and whether rounds run.
    void setInterval(uint32_t milliseconds, bool enabled);
    // Tests: an interval that replaces the SDK's (0: the SDK's again).
    void setTestInterval(uint32_t milliseconds);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::function<void()> m_round;
    uint32_t m_intervalMs = 30000, m_testIntervalMs = 0;
    bool m_enabled = false, m_stop = false;
    uint64_t m_changes = 0; // settings changed: the running wait starts again
};

} // namespace devsim
