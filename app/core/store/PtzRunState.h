#pragma once

#include <cstdint>

// The PTZ configuration module's run state of one channel; the store does not interpret it.
struct PtzRunState {
    int32_t mode = 0;   // the channel's PTZ run mode
    int32_t value1 = 0; // the light flag (auxiliary output 2) the PTZ panel shows
    int32_t value2 = 0; // the wiper flag (auxiliary output 1)
    int32_t value3 = 0;
};
