#pragma once

#include <cstdint>

// One linkage action: a device channel shown in one of the nine alarm-video windows for a stay
// time, optionally with a preset called on it and a decoder output showing it. Within one item a
// policy is identified by its device id and channel.
struct AlarmLinkPolicy {
    int32_t deviceId = 0;
    int16_t channel = 0;        // 0-based
    int16_t preset = 0;         // 0 calls none
    int16_t window = 0;         // alarm-video window 0-8
    int32_t stayTime = 0;       // seconds
    int32_t decoder = 0;        // decoder device id, 0 for none
    int16_t decoderChannel = 0; // 0-based; -1 when the policy has no decoder
};
