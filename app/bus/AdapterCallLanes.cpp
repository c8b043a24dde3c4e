#include "AdapterCallLanes.h"

#include <QDebug>

AdapterCallLanes::~AdapterCallLanes() {
    Shutdown();
}

void AdapterCallLanes::SetLimit(int ms) {
    std::lock_guard<std::mutex> locker(m_mutex);
    m_limitMs = ms;
}

void AdapterCallLanes::Post(int fac, const QString& what, std::function<void()> call) {
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_stopping)
        return;
    std::unique_ptr<Lane>& lane = m_lanes[fac];
    if (!lane) {
        lane = std::make_unique<Lane>();
        lane->thread = std::thread(&AdapterCallLanes::Work, this, lane.get());
    }
    lane->waiting.push_back(Call{what, std::move(call)});
    m_wake.notify_all();
}

int AdapterCallLanes::LogOverdue() {
    std::lock_guard<std::mutex> locker(m_mutex);
    const Clock::time_point now = Clock::now();
    int overdue = 0;
    for (auto& entry : m_lanes) {
        Lane& lane = *entry.second;
        if (!lane.running || now - lane.started < std::chrono::milliseconds(m_limitMs))
            continue;
        ++overdue;
        if (lane.overdueLogged)
            continue;
        lane.overdueLogged = true;
        qDebug().noquote() << QStringLiteral("the %1 has not returned after %2 s; the other makers' devices go on")
                                  .arg(lane.current)
                                  .arg(m_limitMs / 1000.0);
    }
    return overdue;
}

bool AdapterCallLanes::IdleLocked() const {
    for (const auto& entry : m_lanes)
        if (entry.second->running || !entry.second->waiting.empty())
            return false;
    return true;
}

bool AdapterCallLanes::AwaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> locker(m_mutex);
    return m_wake.wait_for(locker, std::chrono::milliseconds(timeoutMs), [this] { return IdleLocked(); });
}

void AdapterCallLanes::Shutdown() {
    std::map<int, std::unique_ptr<Lane>> lanes;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    // Posting has ended: the map changes no more, and each worker leaves once its lane is empty.
    for (auto& entry : m_lanes)
        entry.second->thread.join();
    std::lock_guard<std::mutex> locker(m_mutex);
    m_lanes.clear();
}

void AdapterCallLanes::Work(Lane* lane) {
    std::unique_lock<std::mutex> locker(m_mutex);
    for (;;) {
        m_wake.wait(locker, [&] { return m_stopping || !lane->waiting.empty(); });
        if (lane->waiting.empty())
            return; // stopping, and nothing is left to run
        Call call = std::move(lane->waiting.front());
        lane->waiting.pop_front();
        lane->running = true;
        lane->current = call.what;
        lane->started = Clock::now();
        lane->overdueLogged = false;
        locker.unlock();
        call.run();
        locker.lock();
        if (lane->overdueLogged) {
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lane->started);
            qDebug().noquote()
                << QStringLiteral("the %1 returned after %2 s").arg(call.what).arg(took.count() / 1000.0);
        }
        lane->running = false;
        m_wake.notify_all();
    }
}
