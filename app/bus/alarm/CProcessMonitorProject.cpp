/*
 * Rotates the cameras of a scheme through the monitor panes, one pass a second on a worker thread.
 * SetScheme stores a copy and raises m_restart; the next pass resets the panes and then moves each
 * one on when its dwell is up. The scheme and pane state are guarded by m_lock, which is held
 * during a pass and while Stop closes the windows, so handler calls made there must not call
 * SetScheme or Stop.
 */
#include "CProcessMonitorProject.h"

#include "IMonitorProjectHandler.h"
#include "XMLTask.h"

#include <QDateTime>

#include <chrono>

namespace {
constexpr int kPassIntervalMs = 1000;
// The dwell of a channel whose pane shows nothing (no pane record).
constexpr int kDwellUnshownSeconds = 10;

// Device 12, channel 3 gives "12:3", the form in which GetWindowCamera's answer is compared.
QByteArray ChannelKey(const XMLChannel& channel) {
    return QByteArray::number(channel.deviceId) + ':' + QByteArray::number(channel.channelNo);
}
} // namespace

CProcessMonitorProject::CProcessMonitorProject(IMonitorProjectHandler* handler)
    : m_handler(handler), m_clock([] { return QDateTime::currentSecsSinceEpoch(); }) {}

// Only ends the thread and frees the scheme; closing windows and giving panes back is left to
// Stop.
CProcessMonitorProject::~CProcessMonitorProject() {
    {
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    if (wait())
        m_end.AwaitEnd();
    delete m_task;
}

void CProcessMonitorProject::SetClock(std::function<int64_t()> clock) {
    m_clock = std::move(clock);
}

void CProcessMonitorProject::SetPassWait(std::function<void(int ms)> wait) {
    m_passWait = std::move(wait);
}

void CProcessMonitorProject::SetScheme(const XMLTask* task, bool closeFirst) {
    std::lock_guard<std::mutex> locker(m_lock);
    if (!task) {
        delete m_task;
        m_task = nullptr;
    } else if (!m_task) {
        m_task = task->Clone();
    } else {
        m_task->CopyFrom(task);
    }
    m_closeFirst = closeFirst;
    // m_currentChannels points into the old scheme's channels; the restart clears these pointers
    // before a pass reads them.
    m_restart = true;
}

bool CProcessMonitorProject::Start() {
    m_stop.store(false);
    if (!isRunning()) {
        m_end.Started();
        start(QThread::InheritPriority);
    }
    return true;
}

// The thread is joined first, so no pass can reopen a camera while the windows are being closed.
bool CProcessMonitorProject::Stop() {
    {
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    if (wait())
        m_end.AwaitEnd();
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_task) {
            CloseTaskWindows();
            delete m_task;
            m_task = nullptr;
        }
        // The channels went with the scheme, so the pointers to them must go too.
        ResetPanes();
    }
    // The operator's cameras the scheme took the panes of come back.
    m_handler->GiveBackWindows();
    return true;
}

void CProcessMonitorProject::run() {
    while (!m_stop.load()) {
        if (Tick())
            WaitBetweenPasses();
    }
    m_end.Ended();
}

void CProcessMonitorProject::WaitBetweenPasses() {
    if (m_passWait) {
        // m_wake does not interrupt this hook: Stop waits until it returns.
        m_passWait(kPassIntervalMs);
        return;
    }
    std::unique_lock<std::mutex> locker(m_wakeMutex);
    m_wake.wait_for(locker, std::chrono::milliseconds(kPassIntervalMs), [this] { return m_stop.load(); });
}

bool CProcessMonitorProject::Tick() {
    std::lock_guard<std::mutex> locker(m_lock);
    if (m_task)
        RunTask();
    return true;
}

void CProcessMonitorProject::ResetPanes() {
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        m_switchTimes[pane] = 0;
        m_currentChannels[pane] = nullptr;
    }
}

// The upper bound keeps pane indexes inside the per-pane arrays; a negative count means no panes.
// Needs m_task to be set.
int CProcessMonitorProject::TaskPanes() const {
    return qBound(0, m_task->GetWindowCount(), kMaxPanes);
}

void CProcessMonitorProject::RunTask() {
    if (m_restart) {
        if (m_closeFirst)
            m_handler->CloseWindows(TaskPanes());
        m_restart = false;
        ResetPanes();
    }
    const int64_t now = m_clock();
    for (int pane = 0; pane < TaskPanes(); ++pane) {
        if (m_handler->IsWindowTaken(pane))
            continue;
        // If the clock is set back, the negative difference wraps to a huge value: from 160 to 100
        // gives 2^64 - 60, so the pane moves on instead of waiting for the clock to catch up.
        const uint64_t elapsed = static_cast<uint64_t>(now - m_switchTimes[pane]);
        const QByteArray shown = m_handler->GetWindowCamera(pane);
        XMLChannel* current = m_currentChannels[pane];
        // Zero means no waiting: a pane without a current channel gets its first camera in this
        // pass.
        int64_t dwell = 0;
        // With a timeSpan of 30, a pane switched at 1000 moves on at 1030, but at 1010 if it shows
        // nothing.
        if (current)
            dwell = shown.isEmpty() ? kDwellUnshownSeconds : current->timeSpan;
        if (dwell > 0 && elapsed < static_cast<uint64_t>(dwell))
            continue;
        XMLWindow* window = m_task->GetWindow(pane);
        XMLChannel* next = window ? window->NextChannelCyclic(true) : nullptr;
        if (!next)
            continue;
        // If the pane shows some other camera, neither branch applies; the dwell stays expired, so
        // later passes look again and reopen the channel once the pane is empty.
        if (next == current) {
            // One channel, or the cycle came round: show it again only where nothing is shown,
            // and restart its dwell while the pane still shows it.
            if (shown.isEmpty()) {
                m_handler->OpenCameraInWindow(next, pane);
                m_switchTimes[pane] = now;
            } else if (shown == ChannelKey(*next)) {
                m_switchTimes[pane] = now;
            }
            continue;
        }
        m_handler->OpenCameraInWindow(next, pane);
        m_currentChannels[pane] = next;
        m_switchTimes[pane] = now;
    }
}

// Goes through all channels of each window, not just the current one, and skips taken panes. The
// caller holds m_lock with m_task set.
void CProcessMonitorProject::CloseTaskWindows() {
    for (int pane = 0; pane < TaskPanes(); ++pane) {
        if (m_handler->IsWindowTaken(pane))
            continue;
        XMLWindow* window = m_task->GetWindow(pane);
        if (!window)
            continue;
        for (XMLChannel* channel = window->GetFirstChannel(); channel; channel = window->GetNextChannel())
            m_handler->CloseWindowUnlessUserView(channel->deviceId, channel->channelNo, pane);
    }
}
