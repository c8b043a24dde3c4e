#pragma once

#include <cstdint>

// Channels of one alarm section of a device.
constexpr int kAlarmRowChannels = 32;
// Sections, indexed by the device message kind: alarm input, motion, video blind, video loss,
// disk full (channel 0 only), disk error.
constexpr int kAlarmRowSections = 6;

// The last known state of every alarm source of one logged-in device.
struct DeviceAlarmRow {
    struct Section {
        uint8_t state[kAlarmRowChannels] = {};
        uint32_t onTime[kAlarmRowChannels] = {}; // seconds since 1970 when the channel went on
        uint8_t reportedOff[kAlarmRowChannels] = {};
    };
    Section sections[kAlarmRowSections];
    int32_t deviceId = 0;

    // All states cleared; the device id stays.
    void Reset() {
        const int32_t id = deviceId;
        *this = DeviceAlarmRow();
        deviceId = id;
    }
};
