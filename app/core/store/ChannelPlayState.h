#pragma once

#include <cstdint>

// The live-play state of one channel, written and read by the live-video code; DataCenter only
// keeps it. An absent state reads as the reset state {0, 0, 0, 1}.
struct ChannelPlayState {
    int32_t opened = 0;       // 1 while live video of the channel is open
    int32_t streamType = 0;   // stream type of the open stream
    int32_t windowKinds = 0;  // bit 1 << (kind - 1) per window kind showing it
    int32_t openAnswered = 1; // 0 while an open request waits for its answer
};
