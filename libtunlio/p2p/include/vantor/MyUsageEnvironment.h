// The scheduler's environment: a task scheduler run by the scheduler thread, and a posting queue
// through which any thread hands work to it, woken through a loopback socket pair. Only the thread
// that runs the loop touches the scheduler's tables (its socket handlers and delayed tasks).
#pragma once

#include "vantor/DefaultKeyedVector.h"
#include "vantor/EventTask.h"
#include "vantor/Export.h"
#include "vantor/List.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"
#include "vantor/sp.h"

#include "BasicTaskScheduler.h"
#include "BasicUsageEnvironment.h"

#include <atomic>
#include <thread>

namespace vantor {

class Connection;

class VANTOR_EXPORT MyUsageEnvironment : public RefCounted, public BasicUsageEnvironment {
public:
    static sp<MyUsageEnvironment> Create();

    int start();
    int stop();
    bool isStarted();
    int postEvent(long value);

    // Runs the scheduler's loop on the calling thread until *watch is non-zero.
    void runLoop(char volatile* watch);
    // Whether the calling thread may touch the scheduler: it runs the loop, or no loop runs.
    bool onSchedulerThread() const;
    // Stops watching a socket and closes it with close (by default the system's). Off the
    // scheduler thread both happen on it, later: the socket's number cannot come back to a new
    // socket before the scheduler has forgotten it. Any thread.
    using SocketCloser = void (*)(int sock);
    void releaseSocket(int sock, SocketCloser close = nullptr);
    void settingEventHandler(int sock);
    static void incomingEventHandler(void* clientData, int mask);
    static void delayedTaskHandler(void* clientData);

    // The posting family: any thread; null (and nothing queued) while the environment is stopped.
    sp<EventTask> enableHandling_l(sp<Connection>& connection, int conditionSet, BackgroundHandlerProc* handler,
                                   void* clientData);
    void disableHandling_l(sp<Connection>& connection);
    sp<EventTask> addDelayedTask_l(int64_t delayUs, TaskFunc* proc, void* clientData);
    sp<EventTask> addDelayedTask2_l(TaskToken& token, int64_t delayUs, TaskFunc* proc, void* clientData);
    void delDelayedTask_l(TaskToken& token);
    sp<EventTask> triggerTask_l(TriggerFunc fn, void* data);
    sp<EventTask> triggerTask2_l(TriggerFunc2 fn, sp<RefCounted>& a, sp<RefCounted>& b);
    sp<EventTask> triggerTask3_l(int64_t delayUs, TriggerFunc2 fn, sp<RefCounted>& a, sp<RefCounted>& b);

protected:
    explicit MyUsageEnvironment(BasicTaskScheduler* scheduler);
    ~MyUsageEnvironment() override;

private:
    struct ReleasedSocket;
    static void releasedSocketHandler(sp<RefCounted>& released, sp<RefCounted>& unused);
    sp<EventTask> post(const sp<EventTask>& task);
    void incomingEventHandler1();
    void dispatch(const sp<EventTask>& task);

    Mutex mMutex;
    DefaultKeyedVector<long, sp<EventTask>> mPending;
    List<sp<EventTask>> mQueue;
    BasicTaskScheduler* mScheduler;
    int mWriteSocket = -1;
    int mReadSocket = -1;
    bool mStarted = false;
    std::atomic<std::thread::id> mLoopThread{};
};

} // namespace vantor
