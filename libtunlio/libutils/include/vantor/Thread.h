// Reference-counted thread object: run() starts a host thread that calls threadLoop() until it
// returns false, an exit is requested, or nobody else holds the object any more.
#pragma once

#include "vantor/Condition.h"
#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"
#include "vantor/ThreadDefs.h"

namespace vantor {

class VANTOR_EXPORT Thread : virtual public RefCounted {
public:
    explicit Thread(bool canCallHost = true);
    ~Thread() override;

    // NO_ERROR when the thread started, INVALID_OPERATION while running, UNKNOWN_ERROR on failure.
    virtual status_t run(const char* name = nullptr, int32_t priority = PRIORITY_DEFAULT, size_t stack = 0);
    // Asks the loop to end after the current pass; does not wait.
    virtual void requestExit();
    virtual status_t readyToRun();

    // Waits for the end of the loop: the final status, or WOULD_BLOCK from the thread itself.
    status_t requestExitAndWait();
    status_t join();
    bool isRunning() const;

protected:
    bool exitPending() const;

private:
    virtual bool threadLoop() = 0;

    Thread& operator=(const Thread&) = delete;
    static int _threadLoop(void* user);

    const bool mCanCallHost;
    thread_id_t mThread;
    mutable Mutex mLock;
    Condition mThreadExitedCondition;
    status_t mStatus;
    volatile bool mExitPending;
    volatile bool mRunning;
    sp<Thread> mHoldSelf;
};

} // namespace vantor
