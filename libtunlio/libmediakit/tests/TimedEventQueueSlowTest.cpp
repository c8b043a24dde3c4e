// A delay longer than the longest sleep of the queue's thread is waited for in bounded steps.
#include "vantor/Condition.h"
#include "vantor/Mutex.h"
#include "vantor/TimedEventQueue.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor;

namespace {
class Flag : public TimedEventQueue::Event {
public:
    Mutex lock;
    Condition fired;
    bool done = false;

protected:
    void fire(TimedEventQueue*, int64_t) override {
        Mutex::Autolock l(lock);
        done = true;
        fired.broadcast();
    }
};
} // namespace

TEST(TimedEventQueue, LongDelayIsWaitedForInSteps) {
    TimedEventQueue q;
    sp<Flag> flag = new Flag;
    testing::internal::CaptureStdout();
    q.start();
    q.postEventWithDelay(flag, 10500000); // 10.5 s: one full step and a rest
    {
        Mutex::Autolock l(flag->lock);
        while (!flag->done)
            flag->fired.wait(flag->lock);
    }
    q.stop();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string warning = "[TimedEventQueue] delay_us exceeds max timeout: ";
    const size_t first = out.find(warning);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out; // the rest is below the step
    EXPECT_TRUE(flag->done);
}
