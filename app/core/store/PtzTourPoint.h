#pragma once

#include "DeviceAdapterTypes.h"

#include <cstdint>

// Argument of the tour-point operations; zero-filled before use.
struct PtzTourPoint {
    uint16_t channel = 0;
    uint16_t tour = 0;
    PtzPoint point = {};
};
