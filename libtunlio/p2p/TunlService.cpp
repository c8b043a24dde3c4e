// Keeps a registry of devices by id and takes each through the steps that find and prepare a
// connection to it. A request queues a task in mPending, preconnectTaskHandler takes it on the
// event loop, and nextFlow gives it to the handler for the device's current step; the result
// returns through onTaskDone, which selects the next step or ends the flow. Create must succeed
// before start, which moves the state from 1 to 2. mLock guards state, registry and queue, and is
// released before the listener is notified. Network changes and a timer feed devices into the same
// chain again.
#define LOG_TAG "TunlService"
#include "vantor/TunlService.h"

#include "vantor/DefaultComponentFactory.h"

#include "vantor/Sct.h"
#include "vantor/Timers.h"
#include "vantor/TunlUtils.h"
#include "vantor/log.h"

#include <string.h>

namespace vantor {

namespace {

constexpr int64_t kRefreshDelayUs = 3000000;
constexpr int64_t kNetworkChangeGapUs = 1000000;

Mutex gFactoryLock;
sp<TunlComponentFactory> gDefaultFactory;

// Types 1 and 2 are the ones for which the LAN search is run.
bool lanNetwork(int type) {
    return type == 1 || type == 2;
}

} // namespace

// Affects services created afterwards; existing ones hold their own reference to the factory they
// got.
void TunlService::setDefaultComponentFactory(const sp<TunlComponentFactory>& factory) {
    Mutex::Autolock lock(gFactoryLock);
    gDefaultFactory = factory;
}

sp<TunlService> TunlService::Create(const sp<NotifyListener>& listener) {
    sp<TunlComponentFactory> factory;
    {
        Mutex::Autolock lock(gFactoryLock);
        if (gDefaultFactory == nullptr)
            gDefaultFactory = new DefaultComponentFactory();
        // Copied so that the global lock isn't held while the service is built and initialised.
        factory = gDefaultFactory;
    }
    return Create(listener, factory);
}

sp<TunlService> TunlService::Create(const sp<NotifyListener>& listener, const sp<TunlComponentFactory>& factory) {
    if (factory == nullptr)
        return nullptr;
    sp<TunlService> service = new TunlService(listener, factory);
    // On failure the last reference goes here, so the destructor has to cope with a service whose
    // members are partly null.
    if (service->init() != 0)
        return nullptr;
    return service;
}

const char* TunlService::CurrentVersion() {
    return "tunlio 1.0.0";
}

TunlService::TunlService(const sp<NotifyListener>& listener, const sp<TunlComponentFactory>& factory)
    : mListener(listener), mFactory(factory) {}

// The thread stops first, so that its callbacks don't meet members being released. The environment
// goes last because the handlers were built around this service and its event loop.
TunlService::~TunlService() {
    VLOGD("exit");
    if (mThread != nullptr)
        mThread->stop(true);
    mHoleKeeper.clear();
    mPreConnector.clear();
    mLbsHandler.clear();
    mDnsResolver.clear();
    mSearchHandler.clear();
    mNetEnv.clear();
    mBrinHandlers.clear();
    mPending.clear();
    mThread.clear();
    if (mEnv != nullptr)
        mEnv->stop();
    mEnv.clear();
}

// Expects mLock to be held, and appends to whatever out already contains.
void TunlService::devicesLocked(Vector<sp<TunlDevice>>& out) const {
    for (size_t i = 0; i < mDevices.size(); ++i)
        out.add(mDevices.valueAt(i));
}

int64_t TunlService::nowUs() const {
    return mClock ? mClock() : systemTime(SYSTEM_TIME_MONOTONIC) / 1000;
}

// mTimers, when set, replaces the environment's scheduler for the service's own timers.
TaskScheduler& TunlService::timers() const {
    return mTimers != nullptr ? *mTimers : mEnv->taskScheduler();
}

// Builds the handlers before the event loop starts, and gives up if the factory returns null for
// one of them. The state becomes 1 as the last step, so start refuses a service that didn't get
// this far.
int TunlService::init() {
    startup(); // the reliable-UDP layer under the SCT connections; starting it twice is harmless
    mEnv = MyUsageEnvironment::Create();
    mThread = new SchedulerThread(mEnv);
    mNetEnv = mFactory->createNetEnvironment(this, uint32_t(getId()));
    mSearchHandler = mFactory->createSearchHandler(this);
    mDnsResolver = mFactory->createDNSResolver(this, uint32_t(getId()));
    mLbsHandler = mFactory->createLBSHandler(this, uint32_t(getId()));
    mPreConnector = mFactory->createPreConnectHelper(this);
    mHoleKeeper = mFactory->createHoleKeeper(this);
    if (mNetEnv == nullptr || mSearchHandler == nullptr || mDnsResolver == nullptr || mLbsHandler == nullptr ||
        mPreConnector == nullptr || mHoleKeeper == nullptr)
        return -1;
    mEnv->start();
    if (!mEnv->isStarted() || !mThread->start())
        return -1;
    // Taken this late because getId, used above, locks mLock itself.
    Mutex::Autolock lock(mLock);
    mState = 1;
    return 0;
}

// Returns 1 when already running and -1 unless init has just left the state at 1. As stop sets it
// to 0, a stopped service can't be started again.
int TunlService::start() {
    Mutex::Autolock lock(mLock);
    if (mState == 2)
        return 1;
    if (mState != 1)
        return -1;
    mState = 2;
    // Starts the gap that networkChangeTo enforces, so a change reported within the first second
    // gives -2.
    mUpdateTime = nowUs();
    // The handlers are started from onStart on the event loop, not in the caller's thread.
    mEnv->triggerTask_l(onStart, this);
    return 0;
}

void TunlService::onStart(void* data) {
    auto* self = static_cast<TunlService*>(data);
    if (lanNetwork(self->mNetEnv->getNetworkType()))
        self->mSearchHandler->start();
    self->mNetEnv->start();
    self->mDnsResolver->start();
    self->mLbsHandler->start();
    self->mPreConnector->start();
    // The flag is tested here, so setStatusAutoUpdate has to come before this point to start the
    // timer. The interval is in milliseconds, the scheduler takes microseconds.
    if (self->mAutoUpdate)
        self->mTimingTimer =
            self->timers().scheduleDelayedTask(int64_t(self->mUpdateInterval) * 1000, onTimingHandler, self);
    VLOGD("onStart.");
}

int TunlService::stop() {
    {
        Mutex::Autolock lock(mLock);
        // Set first, so that started() already denies new work while the rest shuts down.
        mState = 0;
    }
    // Without the lock: the scheduler thread takes it.
    mThread->stop(true);
    // Cancelled after the thread has been stopped, since onTimingHandler schedules its own
    // successor.
    timers().unscheduleDelayedTask(mTimingTimer);
    timers().unscheduleDelayedTask(mUpdateTimer);
    mDnsResolver->stop();
    mLbsHandler->stop();
    for (const sp<IBrinSvrHandler>& handler : brinHandlers())
        handler->stop();
    mPreConnector->stop();
    mHoleKeeper->stop();
    mEnv->stop();
    return 0;
}

// Hands out a copy of the references, so callers can run the handlers' methods without holding
// mLock, which calls back into the service would need.
std::vector<sp<IBrinSvrHandler>> TunlService::brinHandlers() {
    Mutex::Autolock lock(mLock);
    std::vector<sp<IBrinSvrHandler>> handlers;
    for (size_t i = 0; i < mBrinHandlers.size(); ++i)
        handlers.push_back(mBrinHandlers.valueAt(i));
    return handlers;
}

bool TunlService::started() {
    Mutex::Autolock lock(mLock);
    return mState == 2;
}

int TunlService::getId() {
    Mutex::Autolock lock(mLock);
    return _getId();
}

// For callers that already hold mLock; getId is the variant that takes it.
int TunlService::_getId() {
    return ++mIdCounter;
}

// Returns 0 for a new device, 1 for one already registered and -1 for a null or empty id. Lookup
// and insertion share one lock, so two callers with the same id end up with the same device.
int TunlService::createDevice(sp<TunlDevice>& device, const char* gid) {
    Mutex::Autolock lock(mLock);
    if (gid == nullptr || gid[0] == '\0')
        return -1;
    char key[32];
    copyText(key, sizeof(key), gid); // the registry holds ids as the records keep them
    const ssize_t i = mDevices.indexOfKey(Utf8String(key));
    if (i >= 0) {
        device = mDevices.valueAt(size_t(i));
        return 1;
    }
    device = TunlDevice::Create(key);
    if (device == nullptr)
        return -1;
    mDevices.add(Utf8String(key), device);
    return 0;
}

// A known id returns 1 and the address passed with it is ignored. For a new one, a valid IPv4
// address with a nonzero port is stored as its server, so that the flow can begin there instead of
// at the lookup.
int TunlService::addGID(const char* gid, const char* brinAddress, uint16_t brinPort, uint16_t) {
    sp<TunlDevice> device;
    const int r = createDevice(device, gid);
    if (r == 1) {
        VLOGD("already added gid: %s", gid);
        return 1;
    }
    if (r < 0)
        return -1;
    if (brinAddress != nullptr && brinPort != 0 && is_ipv4_address(brinAddress) > 0) {
        sp<BrinSvrInfo> info = new BrinSvrInfo;
        info->setParams(brinAddress, brinPort, BrinSvrInfo::kDefaultUdpPort);
        device->setBrinSvrInfo(true, info);
        // Keeps the lookup open as a fallback: onTaskDone turns to it when the server answers
        // status 1 and haveLbs is false.
        device->setHaveLbs(false);
    }
    Mutex::Autolock lock(mLock);
    preconnectTask(device, false);
    return 0;
}

// Needs mLock held because of _getId. The callback is what brings the handler's result back into
// onTaskDone.
sp<DeviceTask> TunlService::newFlowTask(TaskType type, const sp<TunlDevice>& device) {
    sp<DeviceTask> task = new DeviceTask(type, device, uint32_t(_getId()));
    task->setCallback([this](int result, sp<DeviceTask>& t) { onTaskDone(result, t); }, this, nullptr);
    return task;
}

// Needs mLock held, as it changes mPending. One trigger goes with each queued task, since the
// handler takes a single task per run.
void TunlService::preconnectTask(const sp<TunlDevice>& device, bool front) {
    sp<DeviceTask> task = newFlowTask(kTaskConnect, device);
    if (front)
        mPending.insertAt(task, 0);
    else
        mPending.push_back(task);
    mEnv->triggerTask_l(preconnectTaskHandler, this);
}

// Unlike preconnectTask this takes mLock itself, so it must be called without it. Tests go ahead
// of the waiting connects.
void TunlService::pendingTestTask(const sp<DeviceTask>& task) {
    Mutex::Autolock lock(mLock);
    mPending.insertAt(task, 0);
    mEnv->triggerTask_l(preconnectTaskHandler, this);
}

// The lock covers just the removal from the queue, because nextFlow may reach getBrinSvrHandler,
// which takes mLock again.
void TunlService::preconnectTaskHandler(void* data) {
    auto* self = static_cast<TunlService*>(data);
    sp<DeviceTask> task;
    {
        Mutex::Autolock lock(self->mLock);
        if (self->mPending.isEmpty())
            return;
        task = self->mPending[0];
        self->mPending.removeAt(0);
    }
    const sp<TunlDevice>& device = task->getTunlDevice();
    // The first step is decided here, replacing a step set when the task was queued: straight to
    // the server if one is known, otherwise the LAN search and lookup.
    device->setNextFlow(device->haveBrinSvrInfo() ? kFlowBrinSvr : kFlowLanLbs);
    self->nextFlow(task);
}

// Passes on createDevice's 1 for a known device. That device gets a new task just when its flow
// has ended; in another step the caller joins the flow that is running or done.
int TunlService::connect2(sp<TunlDevice>& device, const char* gid, bool front) {
    const int r = createDevice(device, gid);
    if (r < 0)
        return -1;
    Mutex::Autolock lock(mLock);
    if (r == 0) {
        preconnectTask(device, front);
    } else if (device->getCurrentFlow() == kFlowEnd) {
        device->setNextFlow(kFlowBrinSvr);
        preconnectTask(device, front);
    }
    // Balanced by decClient in disconnecting. A count above 0 keeps the timed refresh away from
    // the device.
    device->incClient();
    return r;
}

int TunlService::disconnecting(const sp<TunlDevice>& device) {
    Mutex::Autolock lock(mLock);
    device->setLastConnectedTime(nowUs());
    device->decClient();
    return 0;
}

int TunlService::postPreconnectTask(const sp<TunlDevice>& device, bool front) {
    Mutex::Autolock lock(mLock);
    preconnectTask(device, front);
    return 0;
}

void TunlService::notify(int code, const char* gid) {
    if (mListener != nullptr)
        mListener->onNotify(1, code, 0, gid);
}

void TunlService::notify(const std::vector<Notice>& notices) {
    for (const Notice& n : notices)
        notify(n.first, n.second.c_str());
}

// A device found in the LAN is reported as 1 whatever the code, and its stored error code is left
// alone.
int TunlService::stateChanged(const sp<TunlDevice>& device, int code) {
    int reported;
    {
        Mutex::Autolock lock(mLock);
        if (mSearchHandler->inLan(device)) {
            reported = 1;
        } else {
            device->setErrCode(code);
            reported = code;
        }
    }
    // Sent after the lock is released, so the listener can call back into the service.
    notify(reported, device->getGid());
    return 0;
}

bool TunlService::getUDPPreConnectRs(const sp<TunlDevice>& device, sp<Connection1>& connection, uint32_t& mode,
                                     char* address, size_t length, uint16_t& port) {
    Mutex::Autolock lock(mLock);
    return device->haveUDPPreConnectRs(connection, mode, address, length, port);
}

bool TunlService::getTCPPreConnectRs(const sp<TunlDevice>& device, uint32_t& mode, char* address, size_t length,
                                     uint16_t& port) {
    Mutex::Autolock lock(mLock);
    return device->haveTCPPreConnectRs(mode, address, length, port);
}

int TunlService::removePreconnect(const char*) {
    return 0;
}

// Returns 0 when the test is queued, 2 when the device is in the middle of a flow and -1 for a bad
// id. With 2 the task has been created but isn't queued.
int TunlService::doTest(sp<DeviceTask>& task, const char* gid) {
    sp<TunlDevice> device;
    const int r = createDevice(device, gid);
    if (r < 0)
        return -1;
    {
        Mutex::Autolock lock(mLock);
        task = newFlowTask(kTaskTest, device);
    }
    if (r == 0) {
        pendingTestTask(task);
        return 0;
    }
    const SearchFlow flow = device->getCurrentFlow();
    // Restarting is limited to devices at rest, as two tasks would otherwise move the same
    // device's step.
    if (flow == kFlowEnd || flow == kFlowPreconnected) {
        device->setNonBrinSvrInfo();
        device->setNextFlow(kFlowLbs);
        pendingTestTask(task);
        return 0;
    }
    VLOGD("gid: %s in flow", device->getGid());
    return 2;
}

int TunlService::getOneOfBrin(char* buffer, size_t length) {
    Mutex::Autolock lock(mLock);
    if (mBrinHandlers.isEmpty())
        return -1;
    // 16 bytes hold the longest dotted IPv4 address, 15 characters, and its terminator.
    copyText(buffer, length < 16 ? length : 16, mBrinHandlers.keyAt(0).string());
    return 0;
}

int TunlService::getLBSDNSFlow() {
    return mLbsHandler->getLBSDNSFlow();
}

int TunlService::postLBSTask(const sp<DeviceTask>& task, int) {
    mLbsHandler->doTask(task, 0);
    return 0;
}

int TunlService::postLanSearchTask(const sp<DeviceTask>& task, int) {
    mSearchHandler->doTask(task);
    return 0;
}

bool TunlService::inLanDevice(const sp<TunlDevice>& device) {
    return mSearchHandler->inLan(device);
}

int TunlService::postBrinSvrTask(const sp<DeviceTask>& task, int) {
    sp<IBrinSvrHandler> handler;
    getBrinSvrHandler(handler, task->getTunlDevice());
    handler->postTask(task);
    return 0;
}

int TunlService::postDNSTask(const char* host, DomainTask::Callback callback) {
    // Carries no device task, so the answer goes to the given callback and doesn't touch any
    // device's flow.
    sp<DomainTask> task = new DomainTask(0, host, nullptr, std::move(callback));
    return mDnsResolver->doDNS(task);
}

// Shares one handler among the devices with the same server address, creating it at the first
// request. A device without server info uses the empty key.
int TunlService::getBrinSvrHandler(sp<IBrinSvrHandler>& handler, const sp<TunlDevice>& device) {
    bool have = false;
    sp<BrinSvrInfo> info;
    device->getBrinSvrInfo(have, info);
    const Utf8String key(info != nullptr ? info->mAddress : "");
    bool created = false;
    {
        Mutex::Autolock lock(mLock);
        const ssize_t i = mBrinHandlers.indexOfKey(key);
        if (i >= 0) {
            handler = mBrinHandlers.valueAt(size_t(i));
            return 0;
        }
        handler = mFactory->createBrinSvrHandler(this, uint32_t(_getId()));
        mBrinHandlers.add(key, handler);
        created = true;
    }
    if (created) {
        // Done after the lock is released, since a handler that asks the service for something
        // while starting may need mLock.
        handler->setBrinIP(key.string());
        handler->start();
    }
    return 0;
}

// Starts the work of the device's current step and returns; the outcome arrives later in
// onTaskDone or onDnsDone. Steps without work, such as kFlowEnd, do nothing.
void TunlService::nextFlow(const sp<DeviceTask>& task) {
    const sp<TunlDevice>& device = task->getTunlDevice();
    switch (device->getCurrentFlow()) {
    case kFlowIdle:
    case kFlowLanLbs:
        mSearchHandler->doTask(task);
        // LAN search and lookup run side by side with the same task. The step moves on before the
        // lookup is asked, so that its result is judged as kFlowLbs.
        device->setNextFlow(kFlowLbs);
        [[fallthrough]];
    case kFlowLbs:
        mLbsHandler->doTask(task, 0);
        break;
    case kFlowBrinDns: {
        bool have = false;
        sp<BrinSvrInfo> info;
        device->getBrinSvrInfo(have, info);
        // The device task travels inside the DNS task, which lets onDnsDone find the flow to
        // resume.
        sp<DomainTask> dns = new DomainTask(1, info != nullptr ? info->mHostName : "", task,
                                            [this](int result, sp<DomainTask>& t) { onDnsDone(result, t); });
        mDnsResolver->doDNS(dns);
        break;
    }
    case kFlowBrinSvr: {
        // The device may have joined the LAN since, so it is looked for there while the server is
        // asked.
        if (!mSearchHandler->inLan(device))
            mSearchHandler->doTask(task);
        sp<IBrinSvrHandler> handler;
        getBrinSvrHandler(handler, device);
        handler->doTask(task, 0);
        break;
    }
    case kFlowPreconnect:
        mPreConnector->doTask(task, 0);
        break;
    default:
        break;
    }
}

// Reads the result in the light of the device's current step. The full path is lookup, DNS if the
// server is given by name, server query, preconnect, preconnected; an error before the preconnect
// ends it through onFlowEnd.
void TunlService::onTaskDone(int result, const sp<DeviceTask>& task) {
    const sp<TunlDevice>& device = task->getTunlDevice();
    switch (device->getCurrentFlow()) {
    case kFlowLanLbs:
    case kFlowLbs: {
        if (result != 0) {
            onFlowEnd(device, failureCode(device));
            return;
        }
        bool have = false;
        sp<BrinSvrInfo> info;
        device->getBrinSvrInfo(have, info);
        // The lookup worked but named no server, which counts as the device not being found.
        if (!have || info == nullptr) {
            onFlowEnd(device, kErrDeviceNotFound);
            return;
        }
        // Kind 2 gives the server by host name. If localDNS can answer at once, the address is
        // filled in and the DNS step is skipped.
        if (info->mKind == 2) {
            char address[16] = {};
            if (mDnsResolver->localDNS(info->mHostName, address, sizeof(address)) == 0) {
                info->setParams(address, info->mPort, info->mUdpPort);
                device->setNextFlow(kFlowBrinSvr);
            } else {
                device->setNextFlow(kFlowBrinDns);
            }
        } else {
            device->setNextFlow(kFlowBrinSvr);
        }
        nextFlow(task);
        return;
    }
    case kFlowBrinDns:
        device->setNextFlow(kFlowBrinSvr);
        nextFlow(task);
        return;
    case kFlowBrinSvr: {
        if (result != 0) {
            onFlowEnd(device, failureCode(device));
            return;
        }
        bool have = false;
        sp<DevConnInfo> info;
        device->getDevConnInfo(have, info);
        // Missing info counts as -1 and ends as a server status error, like any value besides 0, 1
        // and 2.
        const int status = info != nullptr ? info->mStatus : -1;
        if (status == 0) {
            device->setNextFlow(kFlowPreconnect);
            // The listener hears that the device can be reached before the preconnect is tried: 1
            // in the LAN, 2 elsewhere.
            notify(mSearchHandler->inLan(device) ? 1 : 2, device->getGid());
            nextFlow(task);
        } else if (status == 2) {
            onFlowEnd(device, kErrDeviceOffline);
        } else if (status == 1) {
            // Status 1 leads back to the lookup if haveLbs is false. Without this test, lookup and
            // server could pass the device back and forth without end.
            if (device->haveLbs()) {
                onFlowEnd(device, kErrNotAtServer);
            } else {
                device->setNextFlow(kFlowLbs);
                nextFlow(task);
            }
        } else {
            onFlowEnd(device, kErrServerStatus);
        }
        return;
    }
    case kFlowPreconnect:
        // Reached on failure as well; the result just decides whether the hole keeper is started.
        device->setNextFlow(kFlowPreconnected);
        if (result == 0)
            mHoleKeeper->start();
        return;
    default:
        return;
    }
}

void TunlService::onDnsDone(int result, const sp<DomainTask>& task) {
    const sp<DeviceTask>& deviceTask = task->getDeviceTask();
    if (deviceTask == nullptr)
        return;
    const sp<TunlDevice>& device = deviceTask->getTunlDevice();
    if (result == 0) {
        bool have = false;
        sp<BrinSvrInfo> info;
        device->getBrinSvrInfo(have, info);
        if (info != nullptr)
            info->setParams(task->getAddress(), info->mPort, info->mUdpPort);
        // The step is still kFlowBrinDns here, so this moves the flow on to the server query with
        // the address just stored.
        onTaskDone(0, deviceTask);
    } else if (result == -4) {
        onFlowEnd(device, kErrNoNetwork);
    } else {
        onFlowEnd(device, kErrBrinDns);
    }
}

int TunlService::failureCode(const sp<TunlDevice>& device) {
    // 0 would tell the consumer that all is well: a step that failed without a code of its own is
    // reported as a server error.
    const int code = device->getErrCode();
    return code != 0 ? code : kErrServerStatus;
}

// Being in the LAN outweighs an error, so 1 is reported, except when the device wasn't found at
// all.
int TunlService::reportCode(const sp<TunlDevice>& device, int code) {
    return (code != kErrDeviceNotFound && mSearchHandler->inLan(device)) ? 1 : code;
}

void TunlService::onFlowEnd(const sp<TunlDevice>& device, int code) {
    // Stores the plain code, not the reported one, so lookUpState can work out the report again
    // from the LAN state at that time.
    device->setErrCode(code);
    device->setNextFlow(kFlowEnd);
    notify(reportCode(device, code), device->getGid());
}

// Repeats the current state of the devices to the listener; those still being looked up or queried
// get no notice. The notices are gathered under mLock with copies of the ids and sent after it is
// released.
int TunlService::lookUpState() {
    std::vector<Notice> notices;
    {
        Mutex::Autolock lock(mLock);
        for (size_t i = 0; i < mDevices.size(); ++i) {
            const sp<TunlDevice>& device = mDevices.valueAt(i);
            const SearchFlow flow = device->getCurrentFlow();
            if (flow == kFlowEnd) {
                notices.emplace_back(reportCode(device, device->getErrCode()), device->getGid());
            } else if (flow == kFlowPreconnect || flow == kFlowPreconnected) {
                bool have = false;
                sp<DevConnInfo> info;
                device->getDevConnInfo(have, info);
                const bool inLan = mSearchHandler->inLan(device);
                int code = failureCode(device);
                // With status 0 the report is 3 in the LAN and 2 elsewhere. Without it, a device
                // in the LAN gives 1 and another its failure code.
                if (have && info != nullptr && info->mStatus == 0)
                    code = inLan ? 3 : 2;
                else if (inLan)
                    code = 1;
                notices.emplace_back(code, device->getGid());
            }
        }
    }
    notify(notices);
    return 0;
}

int TunlService::searchInLan(const char* gid) {
    mSearchHandler->searchInLan(gid);
    return 0;
}

// Just records the type; networkChangeTo also has the devices updated.
int TunlService::setNetworkType(int type, bool mayPunch) {
    mNetEnv->setNetworkType(type, mayPunch);
    return 0;
}

int TunlService::networkChangeTo(int type, bool mayPunch) {
    if (!started())
        return -1;
    VLOGD("networkChangeTo: %d", type);
    // Recorded even if the call then returns -2, so the next update works with the latest type.
    mNetEnv->setNetworkType(type, mayPunch);
    // Limits how often a change interrupts running work: one reported 400 ms after the last update
    // is turned away with -2.
    if (nowUs() - mUpdateTime < kNetworkChangeGapUs)
        return -2;
    mUpdateReason = 1;
    mEnv->triggerTask_l(onUpdateDevStateHandler, this);
    return 0;
}

void TunlService::setStatusAutoUpdate(bool enable, int intervalMs) {
    // Shorter intervals are raised to the minimum. A running timer picks the new value up when it
    // is next scheduled.
    mUpdateInterval = intervalMs > kMinUpdateIntervalMs ? intervalMs : kMinUpdateIntervalMs;
    mAutoUpdate = enable;
}

void TunlService::setLocalIP(const char* address) {
    mNetEnv->setLocalIP(address);
}

void TunlService::onTimingHandler(void* data) {
    auto* self = static_cast<TunlService*>(data);
    const int64_t sinceMs = (self->nowUs() - self->mUpdateTime) / 1000;
    // Leaves the round out if an update ran recently, with 100 seconds of tolerance. At an
    // interval of 600000 ms, an update 550000 ms ago leads to a refresh and one 200000 ms ago
    // doesn't.
    if (sinceMs + 100000 >= self->mUpdateInterval) {
        self->mUpdateReason = 2;
        self->mEnv->triggerTask_l(onUpdateDevStateHandler, self);
    }
    // Scheduled again whether or not an update was triggered.
    self->mTimingTimer =
        self->timers().scheduleDelayedTask(int64_t(self->mUpdateInterval) * 1000, onTimingHandler, self);
}

// Reason 1, a network change, stops running work because it belongs to the old network. A timed
// update leaves it running and just repeats the LAN search where there is a LAN. Both then
// schedule the refresh of the devices, unless there is no network or no device.
void TunlService::onUpdateDevStateHandler(void* data) {
    auto* self = static_cast<TunlService*>(data);
    self->mUpdateTime = self->nowUs();
    const int type = self->mNetEnv->getNetworkType();
    if (self->mUpdateReason == 1) {
        if (lanNetwork(type))
            self->mSearchHandler->start();
        else
            self->mSearchHandler->stop();
        self->mDnsResolver->stop();
        self->mLbsHandler->stopTasks();
        for (const sp<IBrinSvrHandler>& handler : self->brinHandlers())
            handler->stopTasks();
        self->mPreConnector->stopTasks();
        self->mHoleKeeper->stop();
        // Without a network each device is reported as such and loses its prepared connection, and
        // no refresh is scheduled.
        if (type == -1) {
            std::vector<Notice> notices;
            {
                Mutex::Autolock lock(self->mLock);
                for (size_t i = 0; i < self->mDevices.size(); ++i) {
                    notices.emplace_back(kErrNoNetwork, self->mDevices.valueAt(i)->getGid());
                    self->mDevices.valueAt(i)->clearPreConnection();
                }
            }
            self->notify(notices);
            return;
        }
    } else {
        if (lanNetwork(type))
            self->mSearchHandler->searchInLan(nullptr);
        else if (type == -1)
            return;
    }
    {
        Mutex::Autolock lock(self->mLock);
        if (self->mDevices.isEmpty())
            return;
    }
    TaskScheduler& sched = self->timers();
    // Replaces a refresh still pending, so updates close together lead to one: with updates at 0
    // and 2 seconds it runs at 5.
    sched.unscheduleDelayedTask(self->mUpdateTimer);
    self->mUpdateTimer = sched.scheduleDelayedTask(kRefreshDelayUs, onUpdatePreconnectHandler, self);
}

void TunlService::onUpdatePreconnectHandler(void* data) {
    auto* self = static_cast<TunlService*>(data);
    // This timer has fired, so its handle is dropped before a later update could try to cancel it.
    self->mUpdateTimer = nullptr;
    Mutex::Autolock lock(self->mLock);
    for (size_t i = 0; i < self->mDevices.size(); ++i) {
        const sp<TunlDevice>& device = self->mDevices.valueAt(i);
        const SearchFlow flow = device->getCurrentFlow();
        // After a network change every device is queued. A timed refresh takes those without
        // clients or a UDP connection, at rest and outside the LAN, so that connections in use
        // aren't disturbed.
        if (self->mUpdateReason == 1 ||
            (device->getClientCount() == 0 && !device->haveUDPConnection() &&
             (flow == kFlowEnd || flow == kFlowPreconnected) && !self->mSearchHandler->inLan(device)))
            self->preconnectTask(device, false);
    }
}

} // namespace vantor
