/*
 * Reads time through one atomic function pointer, which is null while the system's monotonic clock
 * is in use; RtspMonotonicMs goes past that pointer and so ignores a replaced clock.
 */
#include "RtspClock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<RtspClockSource> g_source{nullptr};

int64_t MonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

int64_t RtspNowMs() {
    const RtspClockSource source = g_source.load();
    return source ? source() : MonotonicMs();
}

int64_t RtspMonotonicMs() {
    return MonotonicMs();
}

int64_t RtspNowSeconds() {
    return RtspNowMs() / 1000;
}

void RtspSetClock(RtspClockSource source) {
    g_source = source;
}
