// Time in signed 64-bit nanoseconds.
#pragma once

#include "vantor/Export.h"

#include <stdint.h>

typedef int64_t nsecs_t;

enum {
    SYSTEM_TIME_REALTIME = 0,
    SYSTEM_TIME_MONOTONIC = 1,
    SYSTEM_TIME_PROCESS = 2,
    SYSTEM_TIME_THREAD = 3,
    SYSTEM_TIME_BOOTTIME = 4,
};

// SYSTEM_TIME_REALTIME is the wall-clock time since the epoch; every other selector reads a clock
// that never jumps with changes of the wall clock, so intervals measured with it stay true.
extern "C" VANTOR_EXPORT nsecs_t systemTime(int clock = SYSTEM_TIME_MONOTONIC);

// Milliseconds to wait from referenceTime until timeoutTime: 0 when already due, -1 (no limit)
// when the difference does not fit, otherwise rounded up to whole milliseconds.
extern "C" VANTOR_EXPORT int toMillisecondTimeoutDelay(nsecs_t referenceTime, nsecs_t timeoutTime);

static inline nsecs_t seconds_to_nanoseconds(nsecs_t secs) {
    return secs * 1000000000;
}
static inline nsecs_t milliseconds_to_nanoseconds(nsecs_t ms) {
    return ms * 1000000;
}
static inline nsecs_t microseconds_to_nanoseconds(nsecs_t us) {
    return us * 1000;
}
static inline nsecs_t nanoseconds_to_milliseconds(nsecs_t ns) {
    return ns / 1000000;
}
static inline nsecs_t s2ns(nsecs_t v) {
    return seconds_to_nanoseconds(v);
}
static inline nsecs_t ms2ns(nsecs_t v) {
    return milliseconds_to_nanoseconds(v);
}
static inline nsecs_t us2ns(nsecs_t v) {
    return microseconds_to_nanoseconds(v);
}
static inline nsecs_t ns2ms(nsecs_t v) {
    return nanoseconds_to_milliseconds(v);
}
