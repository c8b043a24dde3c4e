/*
 * Runs calls that may block on worker threads grouped by maker. Post queues a call and adds a
 * worker if needed; each worker loops in Work, picks a call with TakeLocked, runs it with the
 * mutex released and then frees its key. The mutex in Shared guards queues, workers and settings,
 * and must be held for the functions named Locked; one condition variable announces changes.
 * Shutdown closes posting, waits, then joins idle workers and detaches busy ones, which keep
 * Shared alive through their own pointer.
 */
#include "AdapterCallLanes.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace {

// Shutdown calls KeepMaker with the lanes' mutex held, so code holding this mutex must not lock
// the lanes.
std::mutex g_abandonedMutex;
std::set<int> g_abandoned;

// The calls a shutdown line names: the first few, and how many more.
QString Named(const QStringList& calls) {
    constexpr int kNamed = 3;
    QString text = calls.mid(0, kNamed).join(QStringLiteral(", "));
    if (calls.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(calls.size() - kNamed);
    return text;
}

} // namespace

AdapterCallLanes::AdapterCallLanes() : m_shared(std::make_shared<Shared>()) {}

AdapterCallLanes::~AdapterCallLanes() {
    Shutdown();
}

std::set<int> AdapterCallLanes::AbandonedMakers() {
    std::lock_guard<std::mutex> locker(g_abandonedMutex);
    return g_abandoned;
}

void AdapterCallLanes::KeepMaker(int fac) {
    std::lock_guard<std::mutex> locker(g_abandonedMutex);
    g_abandoned.insert(fac);
}

void AdapterCallLanes::SetLimit(int ms) {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->limitMs = ms;
}

void AdapterCallLanes::SetWorkers(int perMaker) {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->workersPerMaker = std::max(1, perMaker);
}

void AdapterCallLanes::SetKeptWorkers(int perMaker) {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->keptWorkers = std::max(1, perMaker);
}

void AdapterCallLanes::Post(int fac, int key, const QString& what, std::function<void()> call, Order order) {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    if (m_shared->closed)
        return;
    Maker& maker = m_shared->makers[fac];
    Call posted{key,
                what,
                std::move(call),
                order == Order::Ahead,
                order == Order::Kept || order == Order::Ahead,
                order == Order::Bounded};
    if (posted.ahead) {
        // Behind the calls posted ahead before it and the calls of its own key, before the rest.
        auto at = maker.waiting.begin();
        // The scan runs to the end, so the last match decides. With keys 5, 7 and 9 waiting in
        // turn, a call ahead for key 4 goes to the front and one for key 7 lands just after the 7.
        for (auto it = maker.waiting.begin(); it != maker.waiting.end(); ++it)
            if (it->ahead || it->key == key)
                at = std::next(it);
        maker.waiting.insert(at, std::move(posted));
    } else {
        maker.waiting.push_back(std::move(posted));
    }
    AddWorkerLocked(fac, maker);
    // Workers of all makers and the waits for idleness share this variable, so waking a single
    // thread could reach one that has no use for the call.
    m_shared->wake.notify_all();
}

void AdapterCallLanes::AddWorkerLocked(int fac, Maker& maker) {
    // A new worker only when the calls waiting outnumber the maker's idle workers; calls posted ahead
    // may have as many workers again as the calls in turn.
    const auto idle = std::count_if(maker.workers.begin(), maker.workers.end(),
                                    [](const std::unique_ptr<Worker>& w) { return !w->busy && !w->finished; });
    // Calls posted bounded have a worker each, beside them.
    const bool ahead = std::any_of(maker.waiting.begin(), maker.waiting.end(), [](const Call& c) { return c.ahead; });
    const auto bounded =
        std::count_if(maker.waiting.begin(), maker.waiting.end(), [](const Call& c) { return c.bounded; });
    // With 32 workers per maker, 2 bounded calls running and 1 waiting, the bound is 35; with a
    // call ahead waiting as well it is 67.
    const int limit = m_shared->workersPerMaker * (ahead ? 2 : 1) + maker.busyBounded + static_cast<int>(bounded);
    // A worker still starting already counts as idle, so two quick posts get two workers: 1
    // waiting against 0 idle, then 2 against 1. At most one is added per pass.
    if (static_cast<long>(maker.waiting.size()) > idle && static_cast<int>(maker.workers.size()) < limit) {
        // The list holds workers by pointer, so the address given to the thread stays valid when
        // the vector grows. Work locks the mutex first and therefore finds worker->thread
        // assigned.
        maker.workers.push_back(std::make_unique<Worker>());
        Worker* worker = maker.workers.back().get();
        worker->thread = std::thread(&AdapterCallLanes::Work, m_shared, fac, worker);
    }
}

int AdapterCallLanes::LogOverdue() {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    const Clock::time_point now = Clock::now();
    int overdue = 0;
    for (auto& entry : m_shared->makers) {
        for (auto& worker : entry.second.workers) {
            Running& running = worker->running;
            if (!worker->busy || now - running.started < std::chrono::milliseconds(m_shared->limitMs))
                continue;
            // Counted before the check below, so a call logged earlier still adds to the result.
            ++overdue;
            if (running.overdueLogged)
                continue;
            running.overdueLogged = true;
            qDebug().noquote() << QStringLiteral("the %1 has not returned after %2 s; the other devices go on")
                                      .arg(running.what)
                                      .arg(m_shared->limitMs / 1000.0);
        }
    }
    return overdue;
}

bool AdapterCallLanes::IdleLocked(const Shared& shared) {
    for (const auto& entry : shared.makers) {
        if (!entry.second.waiting.empty() || !entry.second.busyKeys.empty())
            return false;
    }
    return true;
}

bool AdapterCallLanes::KeptIdleLocked(const Shared& shared) {
    for (const auto& entry : shared.makers) {
        for (const Call& call : entry.second.waiting)
            if (call.kept)
                return false;
        // worker->kept keeps its value after the call ends, so it means something only together
        // with busy.
        for (const auto& worker : entry.second.workers)
            if (worker->busy && worker->kept)
                return false;
    }
    return true;
}

// Must not be called from a call running on a worker: that call's own key stays busy, so the wait
// would last until the timeout.
bool AdapterCallLanes::AwaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> locker(m_shared->mutex);
    return m_shared->wake.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                                   [this] { return IdleLocked(*m_shared); });
}

int AdapterCallLanes::DropWaiting(int* kept) {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    int dropped = 0;
    if (kept)
        *kept = 0;
    for (auto& entry : m_shared->makers) {
        auto& waiting = entry.second.waiting;
        const auto left = std::remove_if(waiting.begin(), waiting.end(), [](const Call& c) { return !c.kept; });
        dropped += static_cast<int>(waiting.end() - left);
        // Destroys the dropped functions under the mutex, so what they hold must not call the
        // lanes when destroyed.
        waiting.erase(left, waiting.end());
        if (kept)
            *kept +=
                static_cast<int>(std::count_if(waiting.begin(), waiting.end(), [](const Call& c) { return !c.ahead; }));
        // What is left must reach its device whatever holds the maker's workers: each key's calls in
        // the order they were posted, on workers of their own if need be.
        for (Call& call : waiting)
            call.ahead = true;
        for (size_t i = 0; i < waiting.size(); ++i)
            AddWorkerLocked(entry.first, entry.second);
    }
    m_shared->wake.notify_all();
    return dropped;
}

int AdapterCallLanes::Shutdown(int waitMs, int otherMs) {
    if (m_shutDown)
        return 0;
    // Set outside the mutex, so an explicit shutdown and the destructor belong on one thread; the
    // later of the two returns at once.
    m_shutDown = true;
    std::unique_lock<std::mutex> locker(m_shared->mutex);
    m_shared->closed = true;
    // Fixed before the first wait so that both waits share one budget: with 3000 and 500, all
    // calls get 500 ms, then the kept ones get what remains of the 3000.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    const int allMs = otherMs >= 0 ? std::min(otherMs, waitMs) : waitMs;
    if (!m_shared->wake.wait_for(locker, std::chrono::milliseconds(std::max(0, allMs)),
                                 [this] { return IdleLocked(*m_shared); }))
        m_shared->wake.wait_until(locker, deadline, [this] { return KeptIdleLocked(*m_shared); });
    m_shared->stopping = true;
    QStringList dropped, droppedKept;
    for (auto& entry : m_shared->makers) {
        for (const Call& call : entry.second.waiting)
            (call.kept ? droppedKept : dropped).append(call.what);
        entry.second.waiting.clear();
    }
    if (!dropped.isEmpty())
        qDebug().noquote() << QStringLiteral("%1 device calls not started were dropped at shutdown: %2")
                                  .arg(dropped.size())
                                  .arg(Named(dropped));
    if (!droppedKept.isEmpty())
        qDebug().noquote() << QStringLiteral("%1 device calls that were to be kept found no worker at shutdown: %2")
                                  .arg(droppedKept.size())
                                  .arg(Named(droppedKept));
    m_shared->wake.notify_all();
    // Posting has ended: the workers change no more, and each one leaves once it is not busy.
    QStringList left;
    std::vector<std::thread> joins;
    for (auto& entry : m_shared->makers) {
        for (auto& worker : entry.second.workers) {
            // Joining a busy worker would mean waiting for its device. Each thread is detached or
            // moved out here, because destroying a joinable std::thread ends the process.
            if (worker->busy) {
                left.append(worker->running.what);
                KeepMaker(entry.first);
                worker->thread.detach();
            } else {
                joins.push_back(std::move(worker->thread));
            }
        }
    }
    // Idle workers need the mutex to wake and see stopping, so joining them with it held would
    // deadlock.
    locker.unlock();
    if (!left.isEmpty())
        qDebug().noquote() << QStringLiteral("%1 device calls had not returned at shutdown and are left behind: %2")
                                  .arg(left.size())
                                  .arg(Named(left));
    for (std::thread& thread : joins)
        thread.join();
    return left.size();
}

bool AdapterCallLanes::TakeLocked(Maker& maker, int inTurnLimit, Call* call) {
    std::set<int> passed; // keys with a call that waits ahead of the rest of theirs
    // A call that cannot run holds back the later calls of its key, which keeps a device's order.
    // Say the in-turn limit is reached and the queue is key 1 in turn, key 1 ahead, key 2 bounded:
    // the first is held, the second waits behind it, and the third is taken if key 2 is free.
    for (auto it = maker.waiting.begin(); it != maker.waiting.end(); ++it) {
        if (maker.busyKeys.count(it->key) || passed.count(it->key) ||
            (!it->ahead && !it->bounded && maker.busyInTurn >= inTurnLimit)) {
            passed.insert(it->key);
            continue;
        }
        *call = std::move(*it);
        maker.waiting.erase(it);
        return true;
    }
    return false;
}

void AdapterCallLanes::Work(std::shared_ptr<Shared> shared, int fac, Worker* worker) {
    std::unique_lock<std::mutex> locker(shared->mutex);
    Maker& maker = shared->makers[fac];
    for (;;) {
        Call call;
        // This predicate also takes the call off the queue. It runs under the mutex and the wait
        // ends once it is true, so no call is lost; with stopping set, call stays empty.
        const auto taken = [&] { return shared->stopping || TakeLocked(maker, shared->workersPerMaker, &call); };
        // With 2 kept and 3 idle workers, all three wait with a timeout; the first to time out
        // leaves, and the others then find the count at 2 and wait without one.
        if (static_cast<int>(maker.workers.size()) <= shared->keptWorkers) {
            shared->wake.wait(locker, taken);
        } else if (!shared->wake.wait_for(locker, std::chrono::milliseconds(kIdleLeaveMs), taken)) {
            // Idle for a while, one worker more than the maker keeps: it leaves, and takes its place
            // in the list with it (nothing touches it after this).
            if (static_cast<int>(maker.workers.size()) <= shared->keptWorkers)
                continue;
            const auto self = std::find_if(maker.workers.begin(), maker.workers.end(),
                                           [worker](const std::unique_ptr<Worker>& w) { return w.get() == worker; });
            // Detached first, since the erase destroys the Worker and its thread handle while this
            // thread still runs.
            worker->thread.detach();
            maker.workers.erase(self);
            return;
        }
        // An empty function is the sign to leave, so a posted call must hold a real one.
        if (!call.run) {
            worker->finished = true;
            return; // stopping, and nothing is left to run
        }
        // Marked under the same lock as the take, so no other worker sees the key free and
        // IdleLocked cannot miss the call between waiting and running.
        maker.busyKeys.insert(call.key);
        worker->busy = true;
        worker->ahead = call.ahead;
        worker->kept = call.kept;
        worker->inTurn = !call.ahead && !call.bounded;
        maker.busyInTurn += worker->inTurn ? 1 : 0;
        maker.busyBounded += call.bounded ? 1 : 0;
        const bool bounded = call.bounded;
        worker->running = Running{call.key, call.what, Clock::now(), false};
        // Unlocked so that other devices go on and the call may itself post. An exception leaving
        // the call would end the process, as nothing here catches it.
        locker.unlock();
        call.run();
        call.run = nullptr; // what the call holds goes before the lanes hear it ended
        locker.lock();
        if (worker->running.overdueLogged) {
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - worker->running.started);
            qDebug().noquote()
                << QStringLiteral("the %1 returned after %2 s").arg(call.what).arg(took.count() / 1000.0);
        }
        // Frees the device's next call; the notify below wakes the workers that had passed it
        // over.
        maker.busyKeys.erase(call.key);
        maker.busyInTurn -= worker->inTurn ? 1 : 0;
        maker.busyBounded -= bounded ? 1 : 0;
        worker->busy = false;
        shared->wake.notify_all();
    }
}
