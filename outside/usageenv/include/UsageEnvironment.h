// Environment handed to the socket helpers: the task scheduler and the last socket error.
#pragma once

#include "TaskScheduler.h"

class UsageEnvironment {
public:
    TaskScheduler& taskScheduler() const { return fScheduler; }
    // The last socket error of the calling thread as a Winsock error number (10035 would-block, ...).
    virtual int getErrno() const;

protected:
    explicit UsageEnvironment(TaskScheduler& scheduler) : fScheduler(scheduler) {}
    virtual ~UsageEnvironment() = default;

private:
    TaskScheduler& fScheduler;
};
