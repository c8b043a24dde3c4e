// The unit of work of a device's flow; its completion always runs later on the scheduler thread.
#pragma once

#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlDevice.h"
#include "vantor/TunlTypes.h"
#include "vantor/sp.h"

#include <atomic>
#include <functional>

namespace vantor {

// Bundles a callback with the device and the objects it concerns. Type, device and id are given at
// construction and setCallback supplies the rest, so it belongs before postTaskDone. State and
// result are atomic because completion may be posted from any thread; the other fields have no
// lock here.
class VANTOR_EXPORT DeviceTask : public RefCounted {
public:
    using Callback = std::function<void(int result, sp<DeviceTask>& task)>;

    DeviceTask(TaskType type, const sp<TunlDevice>& device, uint32_t id);

    void setCallback(Callback callback, const sp<RefCounted>& owner, const sp<RefCounted>& second);
    // Stores the result and posts the completion to the scheduler thread; any thread.
    void postTaskDone(const sp<MyUsageEnvironment>& env, int result);
    static void deviceTaskDoneHandler(sp<RefCounted>& task, sp<RefCounted>& second);

    const sp<TunlDevice>& getTunlDevice() const { return mDevice; }
    const sp<RefCounted>& getOriginalObj() const { return mOwner; }
    uint32_t Id() const { return mId; }
    TaskType getType() const { return mType; }
    TaskState getState() const { return TaskState(mState.load()); }
    void setState(TaskState state) { mState.store(state); }
    int getResult() const { return mResult.load(); }
    void setResult(int result) { mResult.store(result); }
    uint16_t getReqType() const { return mReqType; }
    void setReqType(uint16_t type) { mReqType = type; }
    void* getTaskToken() const { return mTaskToken; }
    void setTaskToken(void* token) { mTaskToken = token; }
    int64_t getStartTime() const { return mStartTime; }
    void setStartTime(int64_t us) { mStartTime = us; }

private:
    int64_t mStartTime = 0;
    Callback mCallback;
    // A counted reference: an owner that also keeps this task in an sp forms a cycle, which lasts
    // until one side lets go.
    sp<RefCounted> mOwner;
    sp<RefCounted> mSecond;
    sp<TunlDevice> mDevice;
    // Raw pointer, so the task holds no reference to what it points at.
    void* mTaskToken = nullptr;
    uint32_t mId;
    // Stored as a plain integer and cast back by getState; a new task already counts as active.
    std::atomic<int32_t> mState{kTaskActive};
    TaskType mType;
    // Also 0 before completion.
    std::atomic<int> mResult{0};
    uint16_t mReqType = 0;
};

} // namespace vantor
