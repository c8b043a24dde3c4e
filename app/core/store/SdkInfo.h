#pragma once

#include <cstdint>

// One loaded adapter library, kept under its maker number.
struct SdkInfo {
    uint8_t enabled = 0;
    int32_t fac = 0;
    char info[256] = {}; // the catalogue entry's Info
};
