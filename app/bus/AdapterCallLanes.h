#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// One worker thread per maker for the calls that may block on a device (logins and logouts): the
// calls of one maker run one after another in the order they were posted, and an adapter that
// hangs holds up only its own maker. A call that runs past the limit is logged once with what it
// is, and again when it returns at last.
class AdapterCallLanes {
public:
    static constexpr int kDefaultLimitMs = 30000;

    AdapterCallLanes() = default;
    // Runs what is posted to its end, then ends the workers.
    ~AdapterCallLanes();
    AdapterCallLanes(const AdapterCallLanes&) = delete;
    AdapterCallLanes& operator=(const AdapterCallLanes&) = delete;

    void SetLimit(int ms);
    // Runs call on the worker of maker fac after the calls posted to it before; what names the call
    // in the log ("login of Gate (127.0.0.1:9101)"). Dropped once Shutdown has begun.
    void Post(int fac, const QString& what, std::function<void()> call);
    // Logs each running call that has passed the limit and was not logged yet; their number.
    int LogOverdue();
    // Waits until no call runs or waits; false when timeoutMs passed first.
    bool AwaitIdle(int timeoutMs);
    // Runs the calls still posted, then ends and joins every worker.
    void Shutdown();

private:
    using Clock = std::chrono::steady_clock;
    struct Call {
        QString what;
        std::function<void()> run;
    };
    struct Lane {
        std::deque<Call> waiting;
        bool running = false;
        QString current;
        Clock::time_point started;
        bool overdueLogged = false;
        std::thread thread;
    };
    void Work(Lane* lane);
    bool IdleLocked() const;

    std::mutex m_mutex;             // everything below
    std::condition_variable m_wake; // a call posted, a call ended, or the shutdown
    std::map<int, std::unique_ptr<Lane>> m_lanes;
    bool m_stopping = false;
    int m_limitMs = kDefaultLimitMs;
};
