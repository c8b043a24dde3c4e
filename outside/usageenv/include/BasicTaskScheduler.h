// Poll-based task scheduler: each step waits for socket conditions at most until the next delayed
// task is due, and never longer than the granularity, then runs ready handlers and due tasks.
#pragma once

#include "TaskScheduler.h"

#include <map>
#include <utility>

class BasicTaskScheduler : public TaskScheduler {
public:
    static BasicTaskScheduler* createNew(unsigned maxSchedulerGranularity = 10000);
    ~BasicTaskScheduler() override;

    TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) override;
    void unscheduleDelayedTask(TaskToken& prevTask) override;
    void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handlerProc,
                               void* clientData) override;
    void doEventLoop(char volatile* watchVariable = nullptr) override;

    // One step: waits at most maxDelayUs (and the granularity) for sockets, then dispatches.
    void singleStep(int64_t maxDelayUs = -1);

protected:
    explicit BasicTaskScheduler(unsigned maxSchedulerGranularity);

private:
    struct Handler {
        int conditionSet;
        BackgroundHandlerProc* proc;
        void* clientData;
    };
    struct Delayed {
        TaskFunc* proc;
        void* clientData;
    };
    // Due time (monotonic us) and id; ids grow, so equal due times keep scheduling order.
    using DueKey = std::pair<int64_t, uint64_t>;

    void runDueTasks(uint64_t idLimit);

    const int64_t mGranularityUs;
    uint64_t mNextId = 1;
    std::map<DueKey, Delayed> mDelayed;
    std::map<uint64_t, int64_t> mDueOfId;
    std::map<int, Handler> mHandlers;
};
