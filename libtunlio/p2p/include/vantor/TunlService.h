// The peer-to-peer service: the consumer registers device ids and is told how each device can be
// reached. All network work runs on the scheduler thread; the consumer's calls take the service
// lock, change state and post work to it. The listener is never called with the lock held.
#pragma once

#include "vantor/DefaultKeyedVector.h"
#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/Mutex.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/NotifyListener.h"
#include "vantor/RefCounted.h"
#include "vantor/SchedulerThread.h"
#include "vantor/TunlComponents.h"
#include "vantor/TunlDevice.h"
#include "vantor/Utf8String.h"
#include "vantor/Vector.h"
#include "vantor/sp.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantor {

class VANTOR_EXPORT TunlService : public RefCounted {
public:
    static constexpr int kMinUpdateIntervalMs = 60000;

    // Null when the service cannot be initialised. Without a factory of its own the service is built
    // of the production components.
    static sp<TunlService> Create(const sp<NotifyListener>& listener);
    static sp<TunlService> Create(const sp<NotifyListener>& listener, const sp<TunlComponentFactory>& factory);
    // The factory that Create(listener) uses.
    static void setDefaultComponentFactory(const sp<TunlComponentFactory>& factory);
    static const char* CurrentVersion();

    int start();
    int stop();
    int addGID(const char* gid, const char* brinAddress, uint16_t brinPort, uint16_t unused);
    int lookUpState();
    int searchInLan(const char* gid);
    int setNetworkType(int type, bool mayPunch);
    int networkChangeTo(int type, bool mayPunch);
    void setStatusAutoUpdate(bool enable, int intervalMs);
    void setLocalIP(const char* address);

    // The scheduler of the update timers and the clock of the update times (microseconds), for
    // tests; null restores the environment's scheduler and the monotonic clock. Before start.
    void setTimerScheduler(TaskScheduler* timers) { mTimers = timers; }
    void setClock(std::function<int64_t()> clock) { mClock = std::move(clock); }

    // For the other components.
    const sp<NotifyListener>& getListener() const { return mListener; }
    const sp<MyUsageEnvironment>& envir() const { return mEnv; }
    const sp<INetEnvironment>& getNetEnvironment() const { return mNetEnv; }
    const sp<ISearchHandler>& getSearchHandler() const { return mSearchHandler; }
    const sp<IDNSResolver>& getDNSResolver() const { return mDnsResolver; }
    bool started();
    int getId();
    int _getId();
    int connect2(sp<TunlDevice>& device, const char* gid, bool front);
    int disconnecting(const sp<TunlDevice>& device);
    int postPreconnectTask(const sp<TunlDevice>& device, bool front);
    int stateChanged(const sp<TunlDevice>& device, int code);
    bool getUDPPreConnectRs(const sp<TunlDevice>& device, sp<Connection1>& connection, uint32_t& mode, char* address,
                            size_t length, uint16_t& port);
    bool getTCPPreConnectRs(const sp<TunlDevice>& device, uint32_t& mode, char* address, size_t length, uint16_t& port);
    int removePreconnect(const char* gid);
    int doTest(sp<DeviceTask>& task, const char* gid);
    int getOneOfBrin(char* buffer, size_t length);
    int getLBSDNSFlow();
    int postLBSTask(const sp<DeviceTask>& task, int flags);
    int postLanSearchTask(const sp<DeviceTask>& task, int flags);
    bool inLanDevice(const sp<TunlDevice>& device);
    int postBrinSvrTask(const sp<DeviceTask>& task, int flags);
    int postDNSTask(const char* host, DomainTask::Callback callback);
    int getBrinSvrHandler(sp<IBrinSvrHandler>& handler, const sp<TunlDevice>& device);

    // The flow engine (scheduler thread).
    void nextFlow(const sp<DeviceTask>& task);
    void onTaskDone(int result, const sp<DeviceTask>& task);
    void onFlowEnd(const sp<TunlDevice>& device, int code);
    void onDnsDone(int result, const sp<DomainTask>& task);

    // Queues a flow for the device; the caller holds the lock.
    void preconnectTask(const sp<TunlDevice>& device, bool front);
    Mutex& lock() { return mLock; }
    // The registered devices; the caller holds the lock.
    void devicesLocked(Vector<sp<TunlDevice>>& out) const;

protected:
    TunlService(const sp<NotifyListener>& listener, const sp<TunlComponentFactory>& factory);
    ~TunlService() override;

private:
    using Notice = std::pair<int, std::string>;

    int init();
    // A copy of the relay handler table, to call them without the lock.
    std::vector<sp<IBrinSvrHandler>> brinHandlers();
    int createDevice(sp<TunlDevice>& device, const char* gid);
    void pendingTestTask(const sp<DeviceTask>& task);
    sp<DeviceTask> newFlowTask(TaskType type, const sp<TunlDevice>& device);
    void notify(const std::vector<Notice>& notices);
    void notify(int code, const char* gid);
    // The device's error code for a failure, never 0.
    static int failureCode(const sp<TunlDevice>& device);
    // The code a finished flow is reported with: 1 for a device in the LAN unless the code is -1.
    int reportCode(const sp<TunlDevice>& device, int code);
    int64_t nowUs() const;
    TaskScheduler& timers() const;

    static void onStart(void* data);
    static void preconnectTaskHandler(void* data);
    static void onTimingHandler(void* data);
    static void onUpdateDevStateHandler(void* data);
    static void onUpdatePreconnectHandler(void* data);

    Mutex mLock;
    DefaultKeyedVector<Utf8String, sp<IBrinSvrHandler>> mBrinHandlers;
    DefaultKeyedVector<Utf8String, sp<TunlDevice>> mDevices;
    Vector<sp<DeviceTask>> mPending;
    sp<NotifyListener> mListener;
    sp<MyUsageEnvironment> mEnv;
    sp<SchedulerThread> mThread;
    sp<INetEnvironment> mNetEnv;
    sp<ISearchHandler> mSearchHandler;
    sp<IDNSResolver> mDnsResolver;
    sp<ILBSHandler> mLbsHandler;
    sp<IPreConnectHelper> mPreConnector;
    sp<IHoleKeeper> mHoleKeeper;
    TaskToken mUpdateTimer = nullptr;
    TaskToken mTimingTimer = nullptr;
    std::atomic<int64_t> mUpdateTime{0};
    std::atomic<int> mUpdateInterval{kMinUpdateIntervalMs};
    int mIdCounter = 0;
    int mState = -19;
    std::atomic<int> mUpdateReason{0};
    std::atomic<bool> mAutoUpdate{false};
    sp<TunlComponentFactory> mFactory;
    TaskScheduler* mTimers = nullptr;
    std::function<int64_t()> mClock;
};

} // namespace vantor
