// The thread "TunlScheduler" that runs the environment's event loop until stopped.
#pragma once

#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/Thread.h"

#include <atomic>

namespace vantor {

class VANTOR_EXPORT SchedulerThread : public Thread {
public:
    explicit SchedulerThread(const sp<MyUsageEnvironment>& env);

    bool start();
    // Ends the loop within one scheduler step; with wait, waits for the thread and gives its status.
    int stop(bool wait);

private:
    bool threadLoop() override;

    sp<MyUsageEnvironment> mEnv;
    char volatile mWatch = 0;
};

} // namespace vantor
