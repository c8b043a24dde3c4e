#pragma once

#include <cstdint>

// The library's clock for its long timers (keep-alive, receiver reports, frame-rate
// window): monotonic, and replaceable so that tests can drive time.
using RtspClockSource = int64_t (*)(); // milliseconds

int64_t RtspNowMs();
int64_t RtspNowSeconds();
// The monotonic clock itself, which tests do not drive: for the inactivity time-out, which every
// received packet resets, so that a test moving the clock by minutes never cuts a session off.
int64_t RtspMonotonicMs();
// Null restores the monotonic clock.
void RtspSetClock(RtspClockSource source);
