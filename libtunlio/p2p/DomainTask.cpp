#include "vantor/DomainTask.h"

#include "vantor/TunlUtils.h"

namespace vantor {

DomainTask::DomainTask(int kind, const char* host, const sp<DeviceTask>& task, Callback callback)
    : mKind(kind), mTask(task), mCallback(std::move(callback)) {
    copyText(mHost, sizeof(mHost), host);
}

void DomainTask::setAddress(const char* address) {
    copyText(mAddress, sizeof(mAddress), address);
}

void DomainTask::complete(int result) {
    sp<DomainTask> self = this;
    if (mCallback)
        mCallback(result, self);
}

} // namespace vantor
