/*
 * Carries the outcome of a connection attempt to a callback that the environment runs later.
 * setResult must come before postTaskDone, and the queued reference keeps the task alive until
 * connectedTaskDoneHandler has passed the result on.
 */
#include "vantor/Connection0Task.h"

namespace vantor {

Connection0Task::Connection0Task(const sp<RefCounted>& owner, Callback callback)
    : mObject(owner), mCallback(std::move(callback)) {}

void Connection0Task::setResult(int result, const sp<Connection0>& connection) {
    mResult = result;
    mConnection = connection;
}

void Connection0Task::postTaskDone(const sp<MyUsageEnvironment>& env) {
    mArmed = true;
    sp<RefCounted> self = this;
    sp<RefCounted> none;
    env->triggerTask2_l(connectedTaskDoneHandler, self, none);
}

void Connection0Task::connectedTaskDoneHandler(sp<RefCounted>& task, sp<RefCounted>&) {
    sp<Connection0Task> t = static_cast<Connection0Task*>(task.get());
    if (t->mArmed && t->mCallback)
        t->mCallback(t->mResult, t);
}

} // namespace vantor
