/*
 * Runs threadLoop repeatedly on a new thread until it returns false, an exit is requested or
 * nobody else holds the object. run() starts the thread and passes it a reference through
 * mHoldSelf; _threadLoop takes that over and drops it between rounds. mLock guards the state
 * shared by both sides, and mThreadExitedCondition wakes those waiting for mRunning to become
 * false.
 */
#include "vantor/Thread.h"

#include "vantor/log.h"

namespace vantor {

Thread::Thread(bool canCallHost)
    : mCanCallHost(canCallHost), mThread(-1), mStatus(NO_ERROR), mExitPending(false), mRunning(false) {}

Thread::~Thread() {}

status_t Thread::readyToRun() {
    return NO_ERROR;
}

status_t Thread::run(const char* name, int32_t priority, size_t stack) {
    // Held across the creation, so the new thread cannot pass its first lock before mThread has
    // been stored.
    Mutex::Autolock _l(mLock);
    if (mRunning)
        return INVALID_OPERATION;

    mStatus = NO_ERROR;
    mExitPending = false;
    mThread = -1;
    // Keeps this object alive until the new thread holds its own reference.
    mHoldSelf = this;
    mRunning = true;

    int res;
    if (mCanCallHost)
        res = vantorCreateThreadEtc(_threadLoop, this, name, priority, stack, &mThread);
    else
        res = vantorCreateRawThreadEtc(_threadLoop, this, name, priority, stack, &mThread);

    // The creating call returns 0 on failure. The state is undone, including the self-reference,
    // which would otherwise keep the object alive forever.
    if (res == 0) {
        mStatus = UNKNOWN_ERROR;
        mRunning = false;
        mThread = -1;
        mHoldSelf.clear();
        return UNKNOWN_ERROR;
    }
    return NO_ERROR;
}

int Thread::_threadLoop(void* user) {
    Thread* const self = static_cast<Thread*>(user);
    sp<Thread> strong;
    wp<Thread> weak;
    {
        // run() may still hold the lock while it stores the id: take the self-reference under it.
        Mutex::Autolock _l(self->mLock);
        strong = self->mHoldSelf;
        weak = strong;
        self->mHoldSelf.clear();
    }

    bool first = true;
    do {
        bool result;
        if (first) {
            first = false;
            const status_t status = self->readyToRun();
            {
                Mutex::Autolock _l(self->mLock);
                self->mStatus = status;
            }
            // If readyToRun fails, threadLoop is not called at all and the thread ends; join()
            // then returns the stored status.
            result = (status == NO_ERROR);
            if (result && !self->exitPending())
                result = self->threadLoop();
        } else {
            result = self->threadLoop();
        }

        {
            Mutex::Autolock _l(self->mLock);
            // The state change and the broadcast happen under the lock, so a waiter cannot miss
            // them. The break releases the lock before strong goes out of scope and perhaps
            // deletes the object.
            if (!result || self->mExitPending) {
                self->mExitPending = true;
                self->mRunning = false;
                self->mThread = -1;
                self->mThreadExitedCondition.broadcast();
                break;
            }
        }

        // Let go of the object: when nobody else holds it, it goes now, on this thread.
        strong.clear();
        // Gives null once the object is gone; the loop then ends without touching self again.
        strong = weak.promote();
    } while (strong != nullptr);

    return 0;
}

// Sets the flag and returns at once; a round of threadLoop in progress is not interrupted.
void Thread::requestExit() {
    Mutex::Autolock _l(mLock);
    mExitPending = true;
}

status_t Thread::requestExitAndWait() {
    Mutex::Autolock _l(mLock);
    // The thread would wait for its own end, so the call is refused.
    if (mThread == vantorGetThreadId()) {
        __vantor_log_print(VANTOR_LOG_WARN, "autils.threads",
                           "Thread (this=%p): don't call waitForExit() from this Thread object's thread. "
                           "It's a guaranteed deadlock!",
                           this);
        return WOULD_BLOCK;
    }
    mExitPending = true;
    // The wait gives up mLock while sleeping, and the ending thread needs that lock to clear
    // mRunning. It unlocks one level, so the caller must not already hold this recursive mutex.
    while (mRunning)
        mThreadExitedCondition.wait(mLock);
    mExitPending = false;
    return mStatus;
}

// Does not ask the thread to exit: while threadLoop keeps returning true, this blocks until
// someone calls requestExit().
status_t Thread::join() {
    Mutex::Autolock _l(mLock);
    if (mThread == vantorGetThreadId()) {
        __vantor_log_print(VANTOR_LOG_WARN, "autils.threads",
                           "Thread (this=%p): don't call join() from this Thread object's thread. "
                           "It's a guaranteed deadlock!",
                           this);
        return WOULD_BLOCK;
    }
    while (mRunning)
        mThreadExitedCondition.wait(mLock);
    return mStatus;
}

bool Thread::isRunning() const {
    Mutex::Autolock _l(mLock);
    return mRunning;
}

bool Thread::exitPending() const {
    Mutex::Autolock _l(mLock);
    return mExitPending;
}

} // namespace vantor
