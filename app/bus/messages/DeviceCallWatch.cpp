/*
 * Keeps a list of the device calls under way, one entry per Mark, and a flag that LeaveBehind
 * sets. From then on a thread that enters or leaves a Mark is held in Keep and never goes on.
 */
#include "DeviceCallWatch.h"

#include "AdapterCallLanes.h"

#include <QDebug>

DeviceCallWatch::Mark::Mark(const std::shared_ptr<DeviceCallWatch>& watch, int fac, const QString& what)
    : m_watch(watch) {
    if (!m_watch)
        return;
    std::unique_lock<std::mutex> locker(m_watch->m_mutex);
    // A list iterator stays valid while other calls come and go, so the destructor can erase
    // exactly this entry.
    m_call = m_watch->m_calls.insert(m_watch->m_calls.end(), {fac, what});
    if (m_watch->m_leftBehind) {
        // No device call begins once the module is left behind: its maker is kept all the same.
        AdapterCallLanes::KeepMaker(fac);
        m_watch->Keep(locker);
    }
}

DeviceCallWatch::Mark::~Mark() {
    if (!m_watch)
        return;
    std::unique_lock<std::mutex> locker(m_watch->m_mutex);
    // Tested before the erase, so a kept thread's call stays counted.
    if (m_watch->m_leftBehind)
        m_watch->Keep(locker);
    m_watch->m_calls.erase(m_call);
}

void DeviceCallWatch::Keep(std::unique_lock<std::mutex>& locker) {
    ++m_kept;
    // Waiting releases the mutex, so other threads can still use the watch; the loop catches
    // spurious wake-ups.
    for (;;)
        m_never.wait(locker);
}

int DeviceCallWatch::LeaveBehind(const QString& owner) {
    std::lock_guard<std::mutex> locker(m_mutex);
    m_leftBehind = true;
    for (const auto& call : m_calls) {
        AdapterCallLanes::KeepMaker(call.first);
        qDebug().noquote()
            << QStringLiteral("the %1 had not returned at shutdown; the %2 is left behind").arg(call.second, owner);
    }
    return int(m_calls.size());
}

int DeviceCallWatch::CallsUnderWay() const {
    std::lock_guard<std::mutex> locker(m_mutex);
    return int(m_calls.size());
}

bool DeviceCallWatch::IsLeftBehind() const {
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_leftBehind;
}

int DeviceCallWatch::KeptThreads() const {
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_kept;
}
