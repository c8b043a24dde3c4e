#pragma once

#include "IMonitorSchemeRunner.h"
#include "ThreadEndMark.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class IMonitorProjectHandler;
class XMLChannel;
class XMLTask;

// The monitor-scheme runner: once a second, every live pane of the running task that the operator
// has not taken shows the next channel of its list when the current one has been shown for its
// dwell time, cycling for ever. It acts on the grid only through its handler.
class CProcessMonitorProject : public QThread, public IMonitorSchemeRunner {
public:
    static constexpr int kMaxPanes = 64;

    explicit CProcessMonitorProject(IMonitorProjectHandler* handler);
    // Ends the thread (without closing panes) and drops the task copy.
    ~CProcessMonitorProject() override;

    // Keeps a copy of task (null: no task) and the close-first flag; the next pass starts the task
    // afresh. Safe while the runner runs: the copy is made under the pass lock.
    void SetScheme(const XMLTask* task, bool closeFirst) override;
    // Starts the thread with the inherited priority; true.
    bool Start() override;
    // Ends the thread, waiting for a running pass, then closes the task's panes that the operator
    // has not taken and drops the task; true.
    bool Stop() override;

    // One pass under the pass lock; true (a pass ran).
    bool Tick();
    // Seconds since 1970 of the passes; tests turn their own clock.
    void SetClock(std::function<int64_t()> clock);
    // The wait between passes (1000 ms, ended early by Stop); tests pace the thread themselves.
    void SetPassWait(std::function<void(int ms)> wait);

protected:
    void run() override;

private:
    // The caller holds the pass lock.
    void RunTask();
    void CloseTaskWindows();
    void ResetPanes();
    int TaskPanes() const;
    void WaitBetweenPasses();

    XMLTask* m_task = nullptr; // the runner's own copy
    int64_t m_switchTimes[kMaxPanes] = {};
    XMLChannel* m_currentChannels[kMaxPanes] = {}; // entries of m_task; forgotten at the restart after a new copy
    bool m_restart = true;                         // the next pass starts afresh; set with every new copy of the task
    bool m_closeFirst = true;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock; // held during a pass and while the task is replaced
    IMonitorProjectHandler* const m_handler;

    std::function<int64_t()> m_clock;
    std::function<void(int ms)> m_passWait;
    std::mutex m_wakeMutex; // with m_wake, ends the wait between passes at a stop
    std::condition_variable m_wake;
    ThreadEndMark m_end;
};
