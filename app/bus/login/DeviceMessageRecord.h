#pragma once

#include <cstdint>

// One device message of an adapter, queued by the message callback for the message pass.
struct DeviceMessageRecord {
    int deviceId = 0;
    int loginHandle = 0;
    int kind = 0; // DeviceMessageKind
    uint8_t data[256] = {};
    int length = 0; // bytes used in data (one per channel)
};
