// Step-by-step diagnosis of how far the search flow for one device gets: name resolution of the
// location server, the location and relay servers' answers, and the client's external address.
#pragma once

#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlDevice.h"
#include "vantor/sp.h"

#include <stddef.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT TunlTest : public RefCounted {
public:
    enum Step { kStepLocationDns = 1, kStepLocation = 3, kStepRelay = 5, kStepExternalAddress = 8 };

    explicit TunlTest(TunlService* service);

    // 0 a new test flow was queued, 2 the device's running flow is followed, 1 already running,
    // -1 no gid.
    int start(const char* gid);
    int stop();
    // 0 with "OK", "Failed", "Failed(<code>)", "STOP" or the external address written; -1 while the
    // flow has not reached the answer yet.
    int arriveAt(int step, char* buffer, size_t length);

protected:
    ~TunlTest() override = default;

private:
    static void answer(const char* text, char* buffer, size_t length);

    Mutex mLock;
    TunlService* mService;
    sp<DeviceTask> mTask;
    sp<TunlDevice> mDevice;
    int mFailureReported = 0;
    bool mRunning = false;
};

} // namespace vantor
