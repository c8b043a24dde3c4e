#pragma once

#include <cstdint>

// Decoding options of one channel; the decode password is kept in memory as typed.
struct ChannelDecodeInfo {
    int32_t deviceId = 0;
    int32_t channel = 0;
    char decodePassword[256] = {};
    uint8_t roi = 0;
    int32_t showType = 0;
    uint8_t supportSvac = 0;
};
