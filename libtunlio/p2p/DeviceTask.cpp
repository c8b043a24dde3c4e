#include "vantor/DeviceTask.h"

namespace vantor {

DeviceTask::DeviceTask(TaskType type, const sp<TunlDevice>& device, uint32_t id)
    : mDevice(device), mId(id), mType(type) {}

void DeviceTask::setCallback(Callback callback, const sp<RefCounted>& owner, const sp<RefCounted>& second) {
    mCallback = std::move(callback);
    mOwner = owner;
    mSecond = second;
}

void DeviceTask::postTaskDone(const sp<MyUsageEnvironment>& env, int result) {
    setResult(result);
    sp<RefCounted> self = this;
    sp<RefCounted> none;
    env->triggerTask2_l(deviceTaskDoneHandler, self, none);
}

void DeviceTask::deviceTaskDoneHandler(sp<RefCounted>& task, sp<RefCounted>&) {
    sp<DeviceTask> t = static_cast<DeviceTask*>(task.get());
    if (t->mType != kTaskNone && t->mCallback)
        t->mCallback(t->getResult(), t);
}

} // namespace vantor
