/*
 * Runs one connection test on a device and lets a caller poll its progress step by step. start()
 * gets a task from the service and keeps its device, arriveAt() compares that device's current
 * flow with the step asked for, and stop() ends the test. arriveAt() returns 0 once a step is
 * settled and -1 while it is pending, so the caller repeats the call. The three share their state
 * under mLock.
 */
#include "vantor/TunlTest.h"

#include "vantor/TunlService.h"

#include <stdio.h>
#include <string.h>

namespace vantor {

TunlTest::TunlTest(TunlService* service) : mService(service) {}

int TunlTest::start(const char* gid) {
    Mutex::Autolock l(mLock);
    if (mRunning)
        return 1;
    mFailureReported = 0;
    sp<DeviceTask> task;
    const int rs = mService->doTest(task, gid);
    if (rs != 0 && rs != 2)
        return -1;
    mTask = task;
    mDevice = task != nullptr ? task->getTunlDevice() : nullptr;
    // arriveAt() uses mDevice unchecked once mRunning is set, so a test counts as running only
    // with a device.
    mRunning = mDevice != nullptr;
    return mRunning ? rs : -1;
}

int TunlTest::stop() {
    Mutex::Autolock l(mLock);
    mRunning = false;
    return 0;
}

void TunlTest::answer(const char* text, char* buffer, size_t length) {
    // Always terminated, also when the answer is cut.
    if (buffer == nullptr || length == 0)
        return;
    strncpy(buffer, text, length - 1);
    buffer[length - 1] = '\0';
}

int TunlTest::arriveAt(int step, char* buffer, size_t length) {
    Mutex::Autolock l(mLock);
    if (!mRunning) {
        answer("STOP", buffer, length);
        return 0;
    }
    const SearchFlow flow = mDevice->getCurrentFlow();
    if (step == kStepLocationDns) {
        if (mService->getLBSDNSFlow() == 2) {
            answer("OK", buffer, length);
            return 0;
        }
        if (flow == kFlowEnd) {
            answer("Failed", buffer, length);
            return 0;
        }
        return -1;
    }
    if (step == kStepExternalAddress) {
        char external[16] = {};
        const sp<INetEnvironment>& net = mService->getNetEnvironment();
        if (net != nullptr)
            net->getExtIP(external, sizeof(external));
        answer(external, buffer, length);
        return 0;
    }
    if (mFailureReported != 0) {
        answer("Failed", buffer, length);
        return 0;
    }
    if (flow == kFlowEnd) {
        if ((step == kStepLocation && mDevice->haveLbs()) || (step == kStepRelay && mDevice->haveDevConnInfo())) {
            answer("OK", buffer, length);
        } else {
            char text[64];
            snprintf(text, sizeof(text), "Failed(%d)", mDevice->getErrCode());
            answer(text, buffer, length);
            // The error code goes out once; later steps that reach the check above get plain
            // "Failed" until start() clears this.
            mFailureReported = -1;
        }
        return 0;
    }
    // A flow numbered above the step has passed it: flow 3 settles step 2, but step 3 still waits.
    if (flow == kFlowPreconnected || int(flow) > step) {
        if (step == kStepLocation || step == kStepRelay)
            answer("OK", buffer, length);
        return 0;
    }
    return -1;
}

} // namespace vantor
