// Searches for a working path to a device ahead of use and stores the result on the device,
// without keeping the connection open. doTask checks the request and registers one task per device
// id; nextConnectingStep then walks a ladder: TCP, server query, local SCT, punch 1, query, punch
// 2, a pause, query, punch 3. PunchHelper answers through onUdpSvrResponse and onPunchResponse,
// while opened connections are polled by a timer in checkConnTaskHandler. onTaskFinish stores a
// success, frees the task and posts the result.
#define LOG_TAG "PreConnectHelper"
#include "vantor/PreConnectHelper.h"

#include "vantor/Connection0.h"
#include "vantor/DevConnInfo.h"
#include "vantor/SctConnection.h"
#include "vantor/TunlService.h"
#include "vantor/TunlTypes.h"
#include "vantor/TunlUtils.h"
#include "vantor/VLooper.h"
#include "vantor/log.h"

namespace vantor {

namespace {

// Splits the modes by what they leave behind: these hand the device a UDP socket to reuse, the
// others an address and port.
bool udpMode(uint32_t mode) {
    return mode == kModeLanSct || mode == kModeLocalSct || mode == kModePunch1 || mode == kModePunch2;
}

} // namespace

PreConnectHelper::PreConnectHelper(TunlService* service) : mService(service) {}

PreConnectHelper::~PreConnectHelper() {
    stopTasks();
}

void PreConnectHelper::start() {}

void PreConnectHelper::stop() {
    stopTasks();
}

// Tasks dropped here post no result to their DeviceTask. Removal is off inside the loop because
// taking entries out would shift the indexes being walked; the map is emptied afterwards.
void PreConnectHelper::stopTasks() {
    for (size_t i = 0; i < mTasks.size(); ++i)
        destroyTask(mTasks.valueAt(i), false);
    mTasks.clear();
}

sp<PreConnectTask> PreConnectHelper::taskOf(const char* gid) const {
    ssize_t i = mTasks.indexOfKey(Utf8String(gid));
    return i < 0 ? sp<PreConnectTask>() : mTasks.valueAt(size_t(i));
}

// Ends early with -2 for a device on the LAN (unless the task is a test) or a mode other than 0
// and 2, with -1 when there is no usable connection info, and with -3 when the device already has
// a task. Mode 2 goes straight to the server query; mode 0 tries the given TCP address first.
void PreConnectHelper::doTask(const sp<DeviceTask>& deviceTask, int) {
    const sp<TunlDevice>& device = deviceTask->getTunlDevice();
    const sp<MyUsageEnvironment>& env = mService->envir();
    if (deviceTask->getType() != kTaskTest && mService->inLanDevice(device)) {
        deviceTask->postTaskDone(env, -2);
        return;
    }
    bool have = false;
    sp<DevConnInfo> info;
    if (device->getDevConnInfo(have, info) != 0 || !have || info == nullptr || info->mStatus != 0) {
        VLOGE("gid:%s, have not conninfo", device->getGid());
        deviceTask->postTaskDone(env, -1);
        return;
    }
    if (info->mMode != 0 && info->mMode != 2) {
        VLOGE("gid:%s, mode: %d", device->getGid(), info->mMode);
        deviceTask->postTaskDone(env, -2);
        return;
    }
    if (taskOf(device->getGid()) != nullptr) {
        VLOGD("tsid: %d, gid:%s, preconnect task already in", deviceTask->Id(), device->getGid());
        deviceTask->postTaskDone(env, -3);
        return;
    }
    {
        Mutex::Autolock lock(mService->lock());
        device->clearPreConnection();
    }
    sp<PreConnectTask> task = new PreConnectTask();
    task->device = device;
    task->deviceTask = deviceTask;
    task->owner = this;
    task->startTime = VLooper::GetNowUs();
    // The task must be in the map before its first step. A step that fails at once calls
    // onTaskFinish, which removes it; adding it later would leave a finished task behind that
    // turns away new ones with -3.
    mTasks.add(Utf8String(device->getGid()), task);
    if (info->mMode == 2) {
        nextConnectingStep(task, kStepQuery1);
    } else {
        copyText(task->address, sizeof(task->address), info->mAddress);
        task->port = info->mPort;
        nextConnectingStep(task, kStepTcp);
        onOpenTaskConnection(task, kModeTcpPreconnect);
    }
}

// Each query round gets a fresh helper and so a fresh socket. Stopping the old helper first makes
// it drop results it has already posted.
void PreConnectHelper::newPunchHelper(const sp<PreConnectTask>& task) {
    if (task->punchHelper != nullptr)
        task->punchHelper->stop(0);
    task->punchHelper = new PunchHelper(mService, this, task->deviceTask->Id());
    if (task->punchHelper->start(task->device, 0) < 0)
        onTaskFinish(task, -1);
}

// Sets the mode that is recorded if the step succeeds. The punch steps reuse the helper of the
// query before them, so a query has to come first. Their polling budget is set later, in
// onPunchResponse.
void PreConnectHelper::nextConnectingStep(const sp<PreConnectTask>& task, int step) {
    task->step = step;
    switch (step) {
    case kStepTcp:
        task->mode = kModeTcpPreconnect;
        // checkConnTaskHandler takes off 100 per poll, so 10000 allows 100 polls before the step
        // fails.
        task->remaining = 10000;
        break;
    case kStepQuery1:
    case kStepQuery2:
    case kStepQuery3:
        newPunchHelper(task);
        break;
    case kStepLocalSct:
        task->mode = kModeLocalSct;
        task->remaining = 5000;
        break;
    case kStepPunch1:
        task->mode = kModePunch1;
        task->punchHelper->punch(1, 0);
        break;
    case kStepPunch2:
        task->mode = kModePunch2;
        task->punchHelper->punch(2, 0);
        break;
    case kStepPunch3:
        // Shares its mode with the second punch, so success in either is recorded alike.
        task->mode = kModePunch2;
        task->punchHelper->punch(3, 0);
        break;
    default:
        break;
    }
}

// Returns the result of openConnection, or -2 for the punch modes, whose connection
// onPunchResponse builds on the punched socket.
int PreConnectHelper::openTaskConnection(const sp<PreConnectTask>& task, uint32_t mode) {
    const sp<MyUsageEnvironment>& env = mService->envir();
    uint32_t id = task->deviceTask->Id();
    if (mode == kModeDirectTcp || mode == kModeTcpPreconnect) {
        task->connection = new Connection0(env, task->address, task->port, id);
    } else if (mode == kModeLanSct || mode == kModeLocalSct) {
        // The task keeps its own reference to the socket, because SctConnection lets go of its
        // reference on disconnect and onTaskFinish still has to hand the socket to the device.
        task->carrier = new Connection1(env, id);
        task->connection = new SctConnection(env, task->carrier, task->address, task->port, id);
    } else {
        return -2;
    }
    return task->connection->openConnection(0);
}

void PreConnectHelper::onOpenTaskConnection(const sp<PreConnectTask>& task, uint32_t mode) {
    closeLastConnection(task);
    int r = openTaskConnection(task, mode);
    // For SCT, 0 means connecting has begun and 1 that the connection was already open, so both go
    // on to polling. Other values end the whole task, not just this step.
    if (r == 0 || r == 1)
        checkConnTask(task);
    else
        onTaskFinish(task, -1);
}

void PreConnectHelper::closeLastConnection(const sp<PreConnectTask>& task) {
    if (task->connection != nullptr)
        task->connection->disconnect();
    task->connection.clear();
}

TaskScheduler& PreConnectHelper::timers() {
    return mTimers != nullptr ? *mTimers : mService->envir()->taskScheduler();
}

// Has to run before a task is freed, since the timer holds a bare pointer to it.
void PreConnectHelper::cancelTimer(const sp<PreConnectTask>& task) {
    if (task->timer != nullptr)
        timers().unscheduleDelayedTask(task->timer);
    task->timer = nullptr;
}

void PreConnectHelper::checkConnTask(const sp<PreConnectTask>& task) {
    cancelTimer(task);
    task->timer = timers().scheduleDelayedTask(kCheckUs, checkConnTaskHandler, task.get());
}

void PreConnectHelper::checkConnTaskHandler(void* data) {
    // Takes a strong reference first, because onTaskFinish may remove the task from the map while
    // this still runs.
    sp<PreConnectTask> task = static_cast<PreConnectTask*>(data);
    task->timer = nullptr;
    PreConnectHelper* self = task->owner;
    if (task->remaining <= 0 || task->connection == nullptr) {
        self->onConnectFailed(task);
        return;
    }
    // With a 1 ms limit SctConnection checks its state once and does not sleep. It gives -10035
    // while still connecting, hence anything below -1 means poll again, 0 is connected and -1 is
    // failure.
    int r = task->connection->waitConnected(1);
    task->remaining -= 100;
    if (r < -1)
        self->checkConnTask(task);
    else if (r == 0)
        self->onTaskFinish(task, 0);
    else
        self->onConnectFailed(task);
}

void PreConnectHelper::onUdpSvrResponse(const char* gid, int result) {
    sp<PreConnectTask> task = taskOf(gid);
    if (task == nullptr) {
        VLOGE("onUdpSvrResponse, no task, gid:%s", gid);
        return;
    }
    if (result != 0) {
        onTaskFinish(task, -1);
        return;
    }
    // Tried once per task: if client and device show the same external address, the device's local
    // address may be reachable directly.
    if (!task->localTried) {
        task->localTried = true;
        bool same = false;
        char address[17] = {};
        uint16_t port = 0;
        task->punchHelper->sameExtIp(same, address, sizeof(address), port);
        if (same) {
            copyText(task->address, sizeof(task->address), address);
            task->port = port;
            nextConnectingStep(task, kStepLocalSct);
            onOpenTaskConnection(task, kModeLocalSct);
            return;
        }
    }
    if (task->punchHelper->mayPunch() != 0) {
        onTaskFinish(task, -1);
        return;
    }
    // Relies on the order of the step constants: query 1 or local SCT leads to punch 1, query 2 to
    // punch 2, and query 3 to punch 3.
    if (task->step <= kStepLocalSct)
        nextConnectingStep(task, kStepPunch1);
    else if (task->step <= kStepQuery2)
        nextConnectingStep(task, kStepPunch2);
    else
        nextConnectingStep(task, kStepPunch3);
}

void PreConnectHelper::onPunchResponse(const char* gid, int kind, const sp<Connection1>& socket, const char* address,
                                       uint16_t port) {
    sp<PreConnectTask> task = taskOf(gid);
    if (task == nullptr) {
        VLOGE("onPunchResponse, gid:%s", gid);
        return;
    }
    // Kind 1 brings the address a device packet came from, kind 2 the address in the server's
    // reply. Kind -1 means neither arrived, which ends the task.
    if ((kind != 1 && kind != 2) || socket == nullptr) {
        onTaskFinish(task, -1);
        return;
    }
    // SCT is about to read this socket, so the helper's read handler has to go first; it would
    // take datagrams meant for SCT.
    task->punchHelper->disableBgHandling();
    copyText(task->address, sizeof(task->address), address);
    task->port = port;
    closeLastConnection(task);
    sp<SctConnection> sct =
        new SctConnection(mService->envir(), socket, task->address, task->port, task->deviceTask->Id());
    if (sct->openConnection(0) < 0) {
        onTaskFinish(task, -1);
        return;
    }
    task->connection = sct;
    // The socket parameter refers to the helper's own mSocket, so it must be copied before
    // setConnectionToNULL clears that. The clearing in turn keeps the helper's stop from
    // disconnecting a socket that SCT now uses.
    task->carrier = socket;
    task->punchHelper->setConnectionToNULL();
    task->remaining = kind == 1 ? 10000 : 5000;
    checkConnTask(task);
}

// Marks the failed mode on the device and moves to the next step. Punch 2 marks nothing, because
// punch 3 shares its mode and is still to come after a pause.
void PreConnectHelper::onConnectFailed(const sp<PreConnectTask>& task) {
    switch (task->step) {
    case kStepTcp:
        task->device->setUnableConnMode(kModeTcpPreconnect);
        nextConnectingStep(task, kStepQuery1);
        break;
    case kStepLocalSct:
        task->device->setUnableConnMode(kModeLocalSct);
        nextConnectingStep(task, kStepPunch1);
        break;
    case kStepPunch1:
        task->device->setUnableConnMode(kModePunch1);
        nextConnectingStep(task, kStepQuery2);
        break;
    case kStepPunch2:
        cancelTimer(task);
        task->timer = timers().scheduleDelayedTask(kRvsDelayUs, delayPunchRvsTaskHandler, task.get());
        break;
    case kStepPunch3:
        task->device->setUnableConnMode(kModePunch2);
        onTaskFinish(task, -1);
        break;
    default:
        break;
    }
}

void PreConnectHelper::delayPunchRvsTaskHandler(void* data) {
    sp<PreConnectTask> task = static_cast<PreConnectTask*>(data);
    task->timer = nullptr;
    task->owner->nextConnectingStep(task, kStepQuery3);
}

void PreConnectHelper::destroyTask(const sp<PreConnectTask>& task, bool remove) {
    if (task->punchHelper != nullptr)
        task->punchHelper->stop(0);
    task->punchHelper.clear();
    closeLastConnection(task);
    cancelTimer(task);
    if (remove)
        mTasks.removeItem(Utf8String(task->device->getGid()));
}

// Codes other than 0 are posted as -5. The result is stored under the service lock before
// destroyTask closes the connection, so the UDP socket is already in the device's hands. Callers
// must pass a reference of their own, not the map's entry, because the task is still used after
// its removal.
void PreConnectHelper::onTaskFinish(const sp<PreConnectTask>& task, int code) {
    int result = -5;
    if (code == 0) {
        Mutex::Autolock lock(mService->lock());
        if (udpMode(task->mode))
            task->device->setUDPPreConnectRs(task->carrier, task->mode, task->address, task->port);
        else
            task->device->setTCPPreConnectRs(task->mode, task->address, task->port);
        task->device->setLastConnectedTime(VLooper::GetNowUs());
        result = 0;
    }
    destroyTask(task, true);
    task->deviceTask->postTaskDone(mService->envir(), result);
}

} // namespace vantor
