/*
 * Collects callbacks and runs them in batches on the pacer's thread. The first Request posts Arm,
 * which starts the animation; each updateCurrentTime then calls Tick, which moves m_pending into
 * m_due and runs it. m_armed stays set until the animation stops, so further requests post
 * nothing.
 */
#include "DisplayPacer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>

DisplayPacer* DisplayPacer::Instance() {
    // Turns null when the application deletes its child, so no dangling pointer is returned.
    static QPointer<DisplayPacer> pacer;
    QCoreApplication* application = QCoreApplication::instance();
    if (!pacer && application && QThread::currentThread() == application->thread())
        pacer = new DisplayPacer(application);
    return pacer.data();
}

DisplayPacer::DisplayPacer(QObject* parent) : QAbstractAnimation(parent) {}

void DisplayPacer::Request(const void* client, HandOver handOver) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_pending.push_back({client, std::move(handOver)});
        if (m_armed)
            return;
        m_armed = true;
    }
    QMetaObject::invokeMethod(this, "Arm", Qt::QueuedConnection);
}

void DisplayPacer::Forget(const void* client) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto mine = [client](const Pending& p) { return p.client == client; };
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), mine), m_pending.end());
    // Entries are blanked, not erased, because Tick may be walking m_due by index further up this
    // call stack.
    for (Pending& p : m_due)
        if (mine(p))
            p = Pending{nullptr, nullptr};
}

void DisplayPacer::Arm() {
    // After a quiet interval the picture goes at once; the running pacer takes the next ones.
    if (!m_sinceTick.isValid() || m_sinceTick.elapsed() >= kIntervalMs)
        Tick();
    m_idleTicks = 0;
    if (state() != Running)
        start();
}

void DisplayPacer::updateCurrentTime(int) {
    Tick();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The tick that hands over already counts as 1, so the next empty one reaches 2 and stops.
    if (m_pending.empty() && ++m_idleTicks >= kIdleTicks) {
        // Stopped under the lock: a picture asked for from now on posts Arm again.
        m_armed = false;
        stop();
    }
}

void DisplayPacer::Tick() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pending.empty())
        return;
    m_sinceTick.start();
    m_idleTicks = 0;
    m_due.swap(m_pending);
    for (size_t i = 0; i < m_due.size(); ++i) {
        // A copy, since Forget called inside the hand-over would otherwise destroy the function
        // while it runs.
        const HandOver handOver = m_due[i].handOver;
        if (handOver)
            handOver();
    }
    m_due.clear();
}
