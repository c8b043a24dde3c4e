#pragma once

#include <cstdint>

// The library's clock for its long timers (keep-alive, receiver reports, frame-rate
// window): monotonic, and replaceable so that tests can drive time.
using RtspClockSource = int64_t (*)(); // milliseconds

int64_t RtspNowMs();
int64_t RtspNowSeconds();
// Null restores the monotonic clock.
void RtspSetClock(RtspClockSource source);
