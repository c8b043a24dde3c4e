// One name resolution handed to the resolver; the answer comes back through the callback on the
// scheduler thread.
#pragma once

#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/RefCounted.h"
#include "vantor/sp.h"

#include <functional>

namespace vantor {

class VANTOR_EXPORT DomainTask : public RefCounted {
public:
    // result 0 resolved (address filled in), -4 timed out, anything else failed.
    using Callback = std::function<void(int result, sp<DomainTask>& task)>;

    DomainTask(int kind, const char* host, const sp<DeviceTask>& task, Callback callback);

    int getKind() const { return mKind; }
    const char* getHost() const { return mHost; }
    const sp<DeviceTask>& getDeviceTask() const { return mTask; }
    const char* getAddress() const { return mAddress; }
    void setAddress(const char* address);
    // Delivers the result to the callback.
    void complete(int result);

private:
    int mKind;
    char mHost[64] = {};
    char mAddress[16] = {};
    sp<DeviceTask> mTask;
    Callback mCallback;
};

} // namespace vantor
