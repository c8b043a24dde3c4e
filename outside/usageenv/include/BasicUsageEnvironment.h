// The usage environment over a BasicTaskScheduler; derive from it to add state.
#pragma once

#include "UsageEnvironment.h"

class BasicUsageEnvironment : public UsageEnvironment {
protected:
    explicit BasicUsageEnvironment(TaskScheduler& scheduler) : UsageEnvironment(scheduler) {}
    ~BasicUsageEnvironment() override = default;
};
