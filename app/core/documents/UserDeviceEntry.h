#pragma once

#include <QByteArray>

#include <cstdint>

// One device entry of a user card.
struct UserDeviceEntry {
    QByteArray DeviceName; // at most 255 bytes
    QByteArray DeviceIP;   // at most 255 bytes
    int32_t DevicePort = 0;
    int32_t DeviceType = 0;
    int32_t ID = 0;

    void Clear() { *this = UserDeviceEntry(); }
};
