/*
 * Runs calls that may block on worker threads grouped by maker. Post queues a call and starts a
 * worker if needed, and Work takes the first waiting call whose key is not busy, so calls with the
 * same key run one at a time and in order. The state sits in a Shared block under one mutex, with
 * one condition variable for workers and waiters alike. Each worker holds a reference to that
 * block, so one that Shutdown leaves behind can still finish after the lanes object is gone.
 */
#include "AdapterCallLanes.h"

#include <QDebug>

#include <algorithm>

namespace {

// Kept outside the class so that the set outlives any lanes object. Shutdown calls KeepMaker while
// it holds the lanes' mutex, so code holding this mutex must not take that one, or the two could
// deadlock.
std::mutex g_abandonedMutex;
std::set<int> g_abandoned;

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
    // With no worker allowed, posted calls would wait for ever, hence the minimum of one. A lower
    // number ends no worker that already runs; it only stops new ones.
    m_shared->workersPerMaker = std::max(1, perMaker);
}

void AdapterCallLanes::Post(int fac, int key, const QString& what, std::function<void()> call) {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    if (m_shared->closed)
        return;
    Maker& maker = m_shared->makers[fac];
    maker.waiting.push_back(Call{key, what, std::move(call)});
    // A new worker only when the calls waiting outnumber the maker's idle workers.
    const auto idle = std::count_if(maker.workers.begin(), maker.workers.end(),
                                    [](const std::unique_ptr<Worker>& w) { return !w->busy && !w->finished; });
    // For example, with two workers allowed, one busy and one call waiting, 1 > 0 idle and 1 < 2,
    // so a second worker starts.
    if (static_cast<long>(maker.waiting.size()) > idle &&
        static_cast<int>(maker.workers.size()) < m_shared->workersPerMaker) {
        maker.workers.push_back(std::make_unique<Worker>());
        Worker* worker = maker.workers.back().get();
        worker->thread = std::thread(&AdapterCallLanes::Work, m_shared, fac, worker);
    }
    // Workers of all makers, AwaitIdle and Shutdown wait on the same condition, so waking a single
    // thread could reach one that has no use for it.
    m_shared->wake.notify_all();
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
            // Calls logged on an earlier pass are counted again; only the log line is limited to
            // one per call.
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
        // Work marks a key busy under the same lock that takes the call off the queue, so no call
        // can slip between the two checks.
        if (!entry.second.waiting.empty() || !entry.second.busyKeys.empty())
            return false;
    }
    return true;
}

bool AdapterCallLanes::AwaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> locker(m_shared->mutex);
    return m_shared->wake.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                                   [this] { return IdleLocked(*m_shared); });
}

int AdapterCallLanes::DropWaiting() {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    int dropped = 0;
    for (auto& entry : m_shared->makers) {
        dropped += static_cast<int>(entry.second.waiting.size());
        entry.second.waiting.clear();
    }
    m_shared->wake.notify_all();
    return dropped;
}

int AdapterCallLanes::Shutdown(int waitMs) {
    if (m_shutDown)
        return 0;
    m_shutDown = true;
    std::unique_lock<std::mutex> locker(m_shared->mutex);
    // Closing refuses new calls, while those already posted still get waitMs to run. Only
    // stopping, set after that wait, makes the workers leave.
    m_shared->closed = true;
    m_shared->wake.wait_for(locker, std::chrono::milliseconds(std::max(0, waitMs)),
                            [this] { return IdleLocked(*m_shared); });
    m_shared->stopping = true;
    for (auto& entry : m_shared->makers) {
        for (const Call& call : entry.second.waiting)
            qDebug().noquote() << QStringLiteral("the %1 was dropped at shutdown").arg(call.what);
        entry.second.waiting.clear();
    }
    m_shared->wake.notify_all();
    // Posting has ended: the workers change no more, and each one leaves once it is not busy.
    int left = 0;
    std::vector<std::thread> joins;
    for (auto& entry : m_shared->makers) {
        for (auto& worker : entry.second.workers) {
            if (worker->busy) {
                ++left;
                qDebug().noquote() << QStringLiteral("the %1 had not returned at shutdown; it is left behind")
                                          .arg(worker->running.what);
                KeepMaker(entry.first);
                // A std::thread must be joined or detached before it is destroyed, or the program
                // ends. Joining here would wait for the hung call.
                worker->thread.detach();
            } else {
                joins.push_back(std::move(worker->thread));
            }
        }
    }
    // The workers need the mutex to wake up and see the stop, so joining them with it held would
    // deadlock.
    locker.unlock();
    for (std::thread& thread : joins)
        thread.join();
    return left;
}

bool AdapterCallLanes::TakeLocked(Maker& maker, Call* call) {
    for (auto it = maker.waiting.begin(); it != maker.waiting.end(); ++it) {
        // A call whose key is busy is passed over, not waited for: with key 5 busy and 5, 5, 7
        // waiting, 7 is taken and both 5s keep their order.
        if (maker.busyKeys.count(it->key))
            continue;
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
        // Once stopping is set, TakeLocked is no longer tried and call stays empty, which is how
        // the next check knows to leave.
        shared->wake.wait(locker, [&] { return shared->stopping || TakeLocked(maker, &call); });
        if (!call.run) {
            worker->finished = true;
            return; // stopping, and nothing is left to run
        }
        maker.busyKeys.insert(call.key);
        worker->busy = true;
        worker->running = Running{call.key, call.what, Clock::now(), false};
        // The call runs without the lock, so posting, logging and other workers go on while it
        // blocks.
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
        // Freeing the key makes the next call with it eligible, so the waiting workers must be
        // woken to look again.
        maker.busyKeys.erase(call.key);
        worker->busy = false;
        shared->wake.notify_all();
    }
}
