// Finds which way to an online device works before a data channel needs it: TCP to the address of
// the device-info reply, reliable UDP to the device's local address, or reliable UDP over a punched
// hole, each proven by connecting, and stores the first that works in the device record. One task
// per device id; scheduler thread only.
#pragma once

#include "vantor/Connection.h"
#include "vantor/Connection1.h"
#include "vantor/DefaultKeyedVector.h"
#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/PunchHelper.h"
#include "vantor/TunlComponents.h"
#include "vantor/TunlDevice.h"
#include "vantor/Utf8String.h"
#include "vantor/sp.h"

#include <stdint.h>

namespace vantor {

class TunlService;
class PreConnectHelper;

enum ConnectingStep : int {
    kStepNone = 0,
    kStepTcp = 1,
    kStepQuery1 = 2,
    kStepLocalSct = 3,
    kStepPunch1 = 4,
    kStepQuery2 = 5,
    kStepPunch2 = 6,
    kStepQuery3 = 7,
    kStepPunch3 = 8,
};

class VANTOR_EXPORT PreConnectTask : public RefCounted {
public:
    sp<TunlDevice> device;
    sp<DeviceTask> deviceTask;
    sp<Connection> connection;
    sp<Connection1> carrier;
    sp<PunchHelper> punchHelper;
    PreConnectHelper* owner = nullptr;
    int64_t startTime = 0;
    TaskToken timer = nullptr;
    uint32_t mode = 0;
    int step = kStepNone;
    int remaining = 0;
    uint16_t port = 0;
    char address[17] = {};
    bool localTried = false;
};

class VANTOR_EXPORT PreConnectHelper : public IPreConnectHelper {
public:
    static constexpr int64_t kCheckUs = 100000;
    static constexpr int64_t kRvsDelayUs = 60000000;

    explicit PreConnectHelper(TunlService* service);

    void start() override;
    void stop() override;
    void stopTasks() override;
    void doTask(const sp<DeviceTask>& task, int flags) override;

    virtual void onUdpSvrResponse(const char* gid, int result);
    virtual void onPunchResponse(const char* gid, int kind, const sp<Connection1>& socket, const char* address,
                                 uint16_t port);

    // The running task of a device, or null.
    sp<PreConnectTask> taskOf(const char* gid) const;

    // The scheduler of the task timers (connection checks and the wait before the third server
    // query); null restores the environment's own. Set before the first task.
    void setTimerScheduler(TaskScheduler* timers) { mTimers = timers; }

protected:
    ~PreConnectHelper() override;

private:
    void nextConnectingStep(const sp<PreConnectTask>& task, int step);
    int openTaskConnection(const sp<PreConnectTask>& task, uint32_t mode);
    void onOpenTaskConnection(const sp<PreConnectTask>& task, uint32_t mode);
    void closeLastConnection(const sp<PreConnectTask>& task);
    void checkConnTask(const sp<PreConnectTask>& task);
    void destroyTask(const sp<PreConnectTask>& task, bool remove);
    void onTaskFinish(const sp<PreConnectTask>& task, int code);
    void onConnectFailed(const sp<PreConnectTask>& task);
    void cancelTimer(const sp<PreConnectTask>& task);
    void newPunchHelper(const sp<PreConnectTask>& task);
    TaskScheduler& timers();
    static void checkConnTaskHandler(void* data);
    static void delayPunchRvsTaskHandler(void* data);

    DefaultKeyedVector<Utf8String, sp<PreConnectTask>> mTasks;
    TunlService* mService;
    TaskScheduler* mTimers = nullptr;
};

} // namespace vantor
