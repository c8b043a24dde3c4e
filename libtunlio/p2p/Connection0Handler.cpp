/*
 * Runs a connect attempt on the scheduler and delivers its outcome to a task. openConnection()
 * only schedules the start; openConnection0Handler() then connects and, if that takes time, sets
 * both a socket watch and a timeout. Whichever fires first ends the watch and goes through
 * report(), which cancels the timeout and posts the result.
 */
#include "vantor/Connection0Handler.h"

namespace vantor {

Connection0Handler::Connection0Handler(const sp<MyUsageEnvironment>& env, uint32_t id) : mEnv(env), mId(id) {}

Connection0Handler::~Connection0Handler() {
    closeConnection();
}

int Connection0Handler::openConnection(const sp<Connection0Task>& task, const char* remoteAddress,
                                       uint16_t remotePort) {
    // A start is still scheduled, so this request is not taken up.
    if (mStartToken != nullptr)
        return 1;
    mTask = task;
    mConnection = new Connection0(mEnv, remoteAddress, remotePort, mId);
    // The delay of 0 moves the connect into the event loop; its outcome reaches the caller through
    // the task, not through this return value.
    mStartToken = mEnv->taskScheduler().scheduleDelayedTask(0, openConnection0Handler, this);
    return 0;
}

void Connection0Handler::closeConnection() {
    TaskScheduler& sched = mEnv->taskScheduler();
    if (mTask != nullptr) {
        mTask->stop();
        mTask.clear();
    }
    if (mConnection != nullptr) {
        mConnection->disconnect(); // also stops a socket watch
        mConnection.clear();
    }
    // Scheduled callbacks hold a bare pointer to this object, and the destructor relies on this
    // call to remove them.
    sched.unscheduleDelayedTask(mStartToken);
    sched.unscheduleDelayedTask(mTimeoutToken);
}

void Connection0Handler::report(int result) {
    mEnv->taskScheduler().unscheduleDelayedTask(mTimeoutToken);
    if (mTask == nullptr)
        return;
    mTask->setResult(result, mConnection);
    mTask->postTaskDone(mEnv);
}

void Connection0Handler::openConnection0Handler(void* clientData) {
    auto* self = static_cast<Connection0Handler*>(clientData);
    // This event has now run, and a token left set would make openConnection() keep returning 1.
    self->mStartToken = nullptr;
    if (self->mConnection == nullptr)
        return;
    const int r = self->mConnection->openConnection(0);
    if (r == 0) {
        TaskScheduler& sched = self->mEnv->taskScheduler();
        sched.setBackgroundHandling(self->mConnection->fOutputSocketNum(), SOCKET_WRITABLE | SOCKET_EXCEPTION,
                                    connectingHandler, self);
        self->mTimeoutToken = sched.scheduleDelayedTask(self->mConnectTimeoutUs, connectTimeoutHandler, self);
        return;
    }
    // An immediate connect returns 1, which is reported as 0 for success; a negative value is
    // passed on.
    self->report(r > 0 ? 0 : r);
}

void Connection0Handler::connectingHandler(void* clientData, int) {
    auto* self = static_cast<Connection0Handler*>(clientData);
    // A connected socket stays writable, so a watch left in place would call this handler over and
    // over.
    self->mEnv->taskScheduler().setBackgroundHandling(self->mConnection->fOutputSocketNum(), 0, nullptr, nullptr);
    // The event fires for a failed connect too, so the socket's error value decides the result.
    self->report(connectionHandler0(self->mConnection->fInputSocketNum()));
}

void Connection0Handler::connectTimeoutHandler(void* clientData) {
    auto* self = static_cast<Connection0Handler*>(clientData);
    // Cleared because the timeout has just fired, which leaves report() nothing to cancel.
    self->mTimeoutToken = nullptr;
    self->mEnv->taskScheduler().setBackgroundHandling(self->mConnection->fOutputSocketNum(), 0, nullptr, nullptr);
    self->report(10060);
}

} // namespace vantor
