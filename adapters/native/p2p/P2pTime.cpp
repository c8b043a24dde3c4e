/*
 * Supplies wall-clock timestamps, sleeps measured on the monotonic clock, and random numbers from
 * rand() behind a single lock.
 */
#include "P2pTime.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <time.h>

void P2pTime_Now(int64_t* seconds, int64_t* microseconds) {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    if (seconds)
        *seconds = t.tv_sec;
    if (microseconds)
        *microseconds = t.tv_nsec / 1000;
}

int64_t P2pTime_NowMicros() {
    int64_t s = 0, us = 0;
    P2pTime_Now(&s, &us);
    return s * 1000000 + us;
}

int64_t P2pTime_NowSeconds() {
    int64_t s = 0;
    P2pTime_Now(&s, nullptr);
    return s;
}

void P2pTime_PreciseWait(int64_t microseconds) {
    int64_t ms = microseconds / 1000;
    if (ms <= 0)
        return;
    // The deadline is absolute, so when a signal interrupts the sleep the loop resumes towards the
    // same end time instead of starting over.
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000;
    // Keeps tv_nsec below one second, which clock_nanosleep requires: 900 ms added to 0.3 s gives
    // 1 s and 200000000 ns.
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

int64_t P2pTime_Elapsed(int64_t seconds, int64_t microseconds) {
    if (seconds == 0 && microseconds == 0)
        return 0;
    int64_t d = P2pTime_NowMicros() - (seconds * 1000000 + microseconds);
    return d < 0 ? 0 : d;
}

static std::mutex g_randLock;

int P2pTime_RandomInRange(int lo, int hi) {
    if (lo > hi) {
        int t = lo;
        lo = hi;
        hi = t;
    }
    int r;
    {
        std::lock_guard<std::mutex> guard(g_randLock);
        r = rand() & 32767;
    }
    // The upper end is left out unless both ends are equal: for 1 to 299 and r = 32767 the result
    // is 1 + 297 = 298.
    return lo + static_cast<int>(static_cast<int64_t>(r) * (hi - lo) / 32768);
}

void P2pTime_Seed() {
    int64_t us = 0;
    P2pTime_Now(nullptr, &us);
    std::lock_guard<std::mutex> guard(g_randLock);
    srand(static_cast<unsigned>(us));
}
