#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// Worker threads for the calls that may block on a device (logins and logouts), a pool per maker:
// the calls of one key (a device) run one after another in the order they were posted, calls of
// different keys side by side on up to the maker's worker count, and an adapter that hangs holds
// up only its own maker. A call that runs past the limit is logged once with what it is, and again
// when it returns at last.
//
// A call posted bounded (a login the caller's schedule lets run beside those that hang) runs in turn
// as soon as its key is free, whatever the maker's other calls hold: the caller bounds their number,
// and the workers taken for them beyond the maker's count leave once they have been idle a while.
//
// A call posted ahead (a logout at the end) goes before the calls of other keys that wait, and runs
// on a worker of its own when all of the maker's workers are busy, so that calls which hang delay it
// in nothing. A call that must reach its device (a logout) is kept: it waits its turn like the
// others, but the end does not drop it; it goes ahead then.
//
// At shutdown the calls posted get a short time to end; then those not started are dropped and those
// still running are left behind (each kind logged once, with their number, kept calls apart): their
// threads are let go, what they need of the lanes stays, and their makers are remembered
// (AbandonedMakers) so that nothing of those adapters is torn down under them.
class AdapterCallLanes {
public:
    static constexpr int kDefaultLimitMs = 30000;
    static constexpr int kDefaultWorkers = 32;
    static constexpr int kDefaultShutdownMs = 3000;

    enum class Order {
        InTurn,  // after every call of the maker posted before; DropWaiting drops it while it waits
        Kept,    // in turn as well, but never dropped while waiting: DropWaiting puts it ahead
        Ahead,   // before the calls of other keys posted in turn, on a worker of its own if need be
        Bounded, // in turn, but outside the maker's worker count: the caller bounds how many it posts
    };

    AdapterCallLanes();
    // Shuts down with the default wait.
    ~AdapterCallLanes();
    AdapterCallLanes(const AdapterCallLanes&) = delete;
    AdapterCallLanes& operator=(const AdapterCallLanes&) = delete;

    void SetLimit(int ms);
    // The most workers one maker runs at once (at least 1).
    void SetWorkers(int perMaker);
    // How many workers of a maker stay when they have nothing to do: those beyond them leave after
    // kIdleLeaveMs without a call (by default every worker stays).
    void SetKeptWorkers(int perMaker);
    static constexpr int kIdleLeaveMs = 5000;
    // Runs call on a worker of maker fac, after the calls of the same key posted before it; what
    // names the call in the log ("login of Gate (127.0.0.1:9101)"). Dropped once Shutdown has begun.
    void Post(int fac, int key, const QString& what, std::function<void()> call, Order order = Order::InTurn);
    // Logs each running call that has passed the limit and was not logged yet; their number.
    int LogOverdue();
    // Waits until no call runs or waits; false when timeoutMs passed first.
    bool AwaitIdle(int timeoutMs);
    // Drops the calls posted in turn and not yet started, and puts the kept ones ahead; the number
    // dropped, and in kept (when given) the number put ahead.
    int DropWaiting(int* kept = nullptr);
    // Takes no call any more and waits up to waitMs for the calls posted to end; then the calls not
    // started are dropped and those still running are left behind, logged once each with their number
    // and the first of them named. The number left behind. With otherMs below waitMs, the calls that
    // are not kept (logins) get only otherMs: after it the wait goes on only while a kept call (a
    // logout) waits or runs.
    int Shutdown(int waitMs = kDefaultShutdownMs, int otherMs = -1);

    // Makers with a call left behind by a shutdown, in this process.
    static std::set<int> AbandonedMakers();
    // Counts the maker among them (a call of it left behind elsewhere).
    static void KeepMaker(int fac);

private:
    using Clock = std::chrono::steady_clock;
    struct Call {
        int key = 0;
        QString what;
        std::function<void()> run;
        bool ahead = false;
        bool kept = false;    // posted kept or ahead: never dropped while waiting
        bool bounded = false; // posted bounded
    };
    struct Running {
        int key = 0;
        QString what;
        Clock::time_point started;
        bool overdueLogged = false;
    };
    struct Worker {
        std::thread thread;
        bool busy = false;
        bool ahead = false;  // busy with a call posted ahead
        bool inTurn = false; // busy with a call counted among the maker's calls in turn
        bool kept = false;   // busy with a call posted kept or ahead
        bool finished = false;
        Running running;
    };
    struct Maker {
        std::deque<Call> waiting;
        std::vector<std::unique_ptr<Worker>> workers;
        std::set<int> busyKeys;
        int busyInTurn = 0;  // workers busy with calls posted in turn
        int busyBounded = 0; // workers busy with calls posted bounded
    };
    // What the workers share; it outlives the lanes while a worker left behind still runs.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake; // a call posted, a call ended, or the shutdown
        std::map<int, Maker> makers;
        bool closed = false;   // Shutdown has begun: nothing more is posted
        bool stopping = false; // the workers leave once not busy
        int limitMs = kDefaultLimitMs;
        int workersPerMaker = kDefaultWorkers;
        int keptWorkers = std::numeric_limits<int>::max();
    };
    static void Work(std::shared_ptr<Shared> shared, int fac, Worker* worker);
    // A new worker for maker fac when its waiting calls outnumber its idle workers, within the bound.
    void AddWorkerLocked(int fac, Maker& maker);
    static bool TakeLocked(Maker& maker, int inTurnLimit, Call* call);
    static bool IdleLocked(const Shared& shared);
    // No kept call waits or runs.
    static bool KeptIdleLocked(const Shared& shared);

    std::shared_ptr<Shared> m_shared;
    bool m_shutDown = false;
};
