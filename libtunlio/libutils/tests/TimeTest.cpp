/*
 * Checks the conversion of deadlines to millisecond timeouts, the resolution and order of the
 * system clocks, and the output of the slow-scope logger.
 */
#include "vantor/LogIfSlow.h"
#include "vantor/Timers.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(Time, MillisecondTimeoutDelayTable) {
    // The delay is rounded up, so a wait never ends early: 1 ns gives 1 ms and 1000001 ns gives 2
    // ms. One step past 2147483646 ms the result becomes -1, while a deadline already passed gives
    // 0.
    const nsecs_t t = 1000000000LL;
    struct Case {
        nsecs_t diff;
        int ms;
    } cases[] = {
        {0, 0}, {-5, 0}, {1, 1}, {1000000, 1}, {1000001, 2}, {2147483646000000LL, 2147483646}, {2147483646000001LL, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toMillisecondTimeoutDelay(t, t + c.diff), c.ms) << c.diff;
}

TEST(Time, RealtimeIsTheEpochWithMillisecondResolution) {
    const nsecs_t now = systemTime(SYSTEM_TIME_REALTIME);
    EXPECT_EQ(now % 1000000, 0);
    // The two clocks are read one after the other and cut to whole seconds, hence the tolerance.
    EXPECT_LE(std::llabs(now / 1000000000LL - std::time(nullptr)), 2);
}

TEST(Time, IntervalClocksNeverGoBack) {
    for (int clock : {SYSTEM_TIME_MONOTONIC, SYSTEM_TIME_PROCESS, SYSTEM_TIME_THREAD, SYSTEM_TIME_BOOTTIME}) {
        const nsecs_t a = systemTime(clock);
        const nsecs_t b = systemTime(clock);
        EXPECT_LE(a, b);
        EXPECT_EQ(b % 1000000, 0);
    }
}

TEST(Time, LogIfSlowReportsOnlySlowScopes) {
    // A limit of -1 ms lets even a scope of 0 ms count as slow, while 100000 ms is out of reach
    // for an empty one.
    testing::internal::CaptureStdout();
    { vantor::LogIfSlow slow("Tag", VANTOR_LOG_INFO, -1, "took"); }
    { vantor::LogIfSlow fast("Tag", VANTOR_LOG_INFO, 100000, "never"); }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[Tag] took: 0ms\n");
}
