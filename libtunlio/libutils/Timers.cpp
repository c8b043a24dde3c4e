/*
 * Reads a clock as nanoseconds cut to whole milliseconds, and turns a deadline into a millisecond
 * wait.
 */
#include "vantor/Timers.h"

#include <time.h>

extern "C" nsecs_t systemTime(int clock) {
    struct timespec t = {0, 0};
    clock_gettime(clock == SYSTEM_TIME_REALTIME ? CLOCK_REALTIME : CLOCK_MONOTONIC, &t);
    // Millisecond resolution, as the wall clock of the library has always given.
    return nsecs_t(t.tv_sec) * 1000000000LL + nsecs_t(t.tv_nsec / 1000000) * 1000000LL;
}

extern "C" int toMillisecondTimeoutDelay(nsecs_t referenceTime, nsecs_t timeoutTime) {
    if (timeoutTime <= referenceTime)
        return 0;
    // Unsigned subtraction stays exact even where the signed difference would overflow.
    const uint64_t diff = uint64_t(timeoutTime) - uint64_t(referenceTime);
    if (diff > 2147483646000000ULL)
        return -1;
    // Rounds up so that the wait does not end early: 1500000 ns gives 2.
    return int((diff + 999999) / 1000000);
}
