// Runs the environment's event loop on its own thread until stop sets the watch variable.
#define LOG_TAG "SchedulerThread"
#include "vantor/SchedulerThread.h"

#include "vantor/log.h"

namespace vantor {

SchedulerThread::SchedulerThread(const sp<MyUsageEnvironment>& env) : Thread(false), mEnv(env) {}

bool SchedulerThread::start() {
    if (run("TunlScheduler", 0, 0) != NO_ERROR) {
        VLOGD("cannot start decoding thread");
        return false;
    }
    return true;
}

int SchedulerThread::stop(bool wait) {
    // Must come before the join: threadLoop stays in runLoop until it sees this, so
    // requestExitAndWait would not return.
    __atomic_store_n(&mWatch, 1, __ATOMIC_SEQ_CST);
    if (wait)
        return requestExitAndWait();
    requestExit();
    return 0;
}

bool SchedulerThread::threadLoop() {
    mEnv->runLoop(&mWatch);
    return false;
}

} // namespace vantor
