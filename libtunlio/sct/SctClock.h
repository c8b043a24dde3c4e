// Monotonic clock of the SCT layer, with a shift that tests use to skip long protocol timers.
#pragma once

#include <stdint.h>

// Monotonic time in nanoseconds (the exported clocks plus the test shift).
uint64_t sct_now_ns();

// Moves the SCT clock forward by the given nanoseconds (tests only; never called by the layer).
void sct_advance_clock(uint64_t ns);
