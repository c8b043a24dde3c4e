// Runs a queue of messages ordered by due time, on its own thread or on the thread that calls
// start(). post() inserts a message, and loop() takes out the first one that is due and hands it
// to the roster, which finds the handler. mLock guards the queue and the running state, and
// mQueueChangedCondition wakes a sleeping loop. stop() clears the running state, which loop()
// checks on each pass.
#define LOG_TAG "VLooper"

#include "vantor/VLooper.h"

#include "vantor/Timers.h"
#include "vantor/VLooperRoster.h"
#include "vantor/log.h"

#include <atomic>

namespace vantor {

class VLooper::LooperThread : public Thread {
public:
    LooperThread(VLooper* looper, bool canCallHost) : Thread(canCallHost), mLooper(looper), mThreadId(-1) {}

    status_t readyToRun() override {
        // Until this runs the id is -1, so isCurrentThread() is false on other threads.
        mThreadId = vantorGetThreadId();
        return Thread::readyToRun();
    }

    bool threadLoop() override { return mLooper->loop(); }

    bool isCurrentThread() const { return mThreadId == vantorGetThreadId(); }

private:
    VLooper* mLooper;                   // the looper stops this thread before it goes away
    std::atomic<thread_id_t> mThreadId; // written by the thread, read by stop() elsewhere
};

// The monotonic clock keeps due times unaffected by changes to the wall clock.
int64_t VLooper::GetNowUs() {
    return systemTime(SYSTEM_TIME_MONOTONIC) / 1000LL;
}

VLooper::VLooper() : mRunningLocally(false), mLocalThreadId(-1) {
    gLooperRoster.unregisterStaleHandlers();
}

VLooper::~VLooper() {
    stop();
    // Messages still queued go with the list.
}

void VLooper::setName(const char* name) {
    mName = name;
}

VLooper::handler_id VLooper::registerHandler(const sp<VHandler>& handler) {
    return gLooperRoster.registerHandler(this, handler);
}

void VLooper::unregisterHandler(handler_id handlerID) {
    gLooperRoster.unregisterHandler(handlerID);
}

// With runOnCallingThread the call blocks here, running messages until stop() makes loop() return
// false. Otherwise it returns once the thread has been started. A looper that is already running
// gives INVALID_OPERATION.
status_t VLooper::start(bool runOnCallingThread, bool canCallHost, int32_t priority) {
    if (runOnCallingThread) {
        {
            Mutex::Autolock autoLock(mLock);
            if (mThread != nullptr || mRunningLocally)
                return INVALID_OPERATION;
            mRunningLocally = true;
            mLocalThreadId = vantorGetThreadId();
        }
        do {
        } while (loop());
        return OK;
    }

    // Held across run(), so the new thread's first loop() waits until mThread has its final value.
    Mutex::Autolock autoLock(mLock);
    if (mThread != nullptr || mRunningLocally)
        return INVALID_OPERATION;

    mThread = new LooperThread(this, canCallHost);
    const status_t err = mThread->run(mName.empty() ? "VLooper" : mName.c_str(), priority);
    if (err != OK)
        mThread.clear();
    return err;
}

status_t VLooper::stop() {
    sp<LooperThread> thread;
    bool runningLocally;
    {
        Mutex::Autolock autoLock(mLock);
        thread = mThread;
        runningLocally = mRunningLocally;
        // The local reference keeps the thread object alive for the steps below, while the cleared
        // members make loop() return false and a second stop() return INVALID_OPERATION.
        mThread.clear();
        mRunningLocally = false;
        mLocalThreadId = -1;
    }
    if (thread == nullptr && !runningLocally)
        return INVALID_OPERATION;

    if (thread != nullptr)
        thread->requestExit();

    {
        Mutex::Autolock autoLock(mLock);
        // Wakes a loop that sleeps on an empty queue or a far due time, so that it sees the
        // cleared state.
        mQueueChangedCondition.signal();
    }

    // thread is null in local mode, so runningLocally has to be tested first. In that mode stop()
    // does not wait for the loop to end.
    if (!runningLocally && !thread->isCurrentThread()) {
        // Called from the looper's own handler, stop returns at once and the thread ends after it.
        thread->requestExitAndWait();
    }
    return OK;
}

bool VLooper::runsOnCallingThread() {
    Mutex::Autolock autoLock(mLock);
    if (mRunningLocally)
        return mLocalThreadId == vantorGetThreadId();
    return mThread != nullptr && mThread->isCurrentThread();
}

void VLooper::post(const sp<VMessage>& msg, int64_t delayUs) {
    Mutex::Autolock autoLock(mLock);
    int64_t whenUs;
    if (delayUs > 0)
        whenUs = GetNowUs() + delayUs;
    else
        whenUs = GetNowUs();

    List<Event>::iterator it = mEventQueue.begin();
    // The <= puts a new message behind those with the same time, so equal times keep posting
    // order: 150 goes into 100, 200 between the two, and another 200 goes last.
    while (it != mEventQueue.end() && (*it).mWhenUs <= whenUs)
        ++it;

    Event event;
    event.mWhenUs = whenUs;
    event.mMessage = msg;

    // Only a new first message changes how long loop() should sleep. The sleeper cannot look at
    // the queue before this lock is released, so signalling ahead of the insert is fine.
    if (it == mEventQueue.begin())
        mQueueChangedCondition.signal();
    mEventQueue.insert(it, event);
}

bool VLooper::loop() {
    Event event;
    {
        Mutex::Autolock autoLock(mLock);
        // Checked before the queue, so messages still waiting after stop() are not delivered.
        if (mThread == nullptr && !mRunningLocally)
            return false;
        if (mEventQueue.empty()) {
            mQueueChangedCondition.wait(mLock);
            return true;
        }
        const int64_t whenUs = (*mEventQueue.begin()).mWhenUs;
        const int64_t nowUs = GetNowUs();
        if (whenUs > nowUs) {
            // Whole milliseconds, rounded up, so the last fraction is slept rather than spun.
            const int64_t delayMs = (whenUs - nowUs + 999) / 1000;
            // With 1500 us to go this sleeps 2 ms. Returning true afterwards rechecks state and
            // queue, since a stop, an earlier message or a timeout may have ended the wait.
            mQueueChangedCondition.waitRelative(mLock, delayMs * 1000000LL);
            return true;
        }
        event = *mEventQueue.begin();
        mEventQueue.erase(mEventQueue.begin());
    }
    // Delivered without mLock, so the handler can post to this looper or stop it without deadlock.
    gLooperRoster.deliverMessage(event.mMessage);
    // The message is released here, outside the lock.
    return true;
}

} // namespace vantor
