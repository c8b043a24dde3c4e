#pragma once

#include "CommandMessage.h"
#include "ThreadEndMark.h"

#include <QList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class AlarmLinkItem;

// The user interface's alarm thread: device alarms (event 2) are queued here by the main window's
// dispatcher and turned, one after the other, into an alarm-linkage hand-over (event 4) and an
// alarm notice (event 5), both posted straight into the user interface's event queue. The linkage
// look-up takes the alarm-link lock, so it runs here and never holds up the dispatcher.
class CAlarmHandle : public QThread {
public:
    // Created with its thread running on first use; released when the main window shuts down.
    static CAlarmHandle* GetInstance();
    static void ReleaseInstance();

    // A handle whose thread is not started (GetInstance starts it; tests call Step themselves).
    CAlarmHandle();
    // Stops the thread for good and drops what is still queued.
    ~CAlarmHandle() override;

    virtual void Start(int priority);
    // Drops the queue, sets the stop flag and waits for the thread (-1: for ever); false when the
    // thread did not end within the time-out.
    virtual bool Stop(int timeoutMs);

    // Queues a copy; callable from any thread.
    void PostAlarm(const CommandMessage& message);
    // Handles the oldest queued message: 0, or -1 when the queue was empty.
    int Step();
    // Called on the thread each time it finds the queue empty, before it sleeps until the next alarm
    // or the stop; tests see when the thread goes idle. Set before Start.
    void SetIdleHook(std::function<void()> hook);

protected:
    void run() override;

private:
    bool TakeMessage(CommandMessage* message);
    void ClearQueue();
    void OnAlarm(const CommandMessage& message);
    // starts: the alarm starts the message stands for (param8 of event 2; 0 for one), handed on to the
    // notice.
    void HandleLinkage(int deviceId, int channel, int kind, int state, int time, int starts);
    // The linkage item configured for the alarm (borrowed from the document), or null. Alarm
    // inputs (kind 0) are sources of channel type 1, every other kind of channel type 0. The
    // caller holds the alarm-link lock.
    static AlarmLinkItem* FindLinkageItem(int deviceId, int channel, int kind);
    static void PostNotice(int deviceId, int channel, int kind, int time, int starts);

    std::atomic<bool> m_stop{false};
    QList<CommandMessage> m_queue;
    std::mutex m_queueMutex; // the queue and the wake-up below
    std::condition_variable m_queueWake;
    std::function<void()> m_idleHook;
    ThreadEndMark m_end;
};
