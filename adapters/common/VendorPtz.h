#pragma once

// The host's PTZ commands as the PTZ codes of the vendor SDKs that share them (the Hikvision and
// teksdk adapters), and the SDK calls that carry each code out.

#include "DeviceAdapterTypes.h"

#include <cstdint>
#include <functional>

// What stopping a track (command 49) does to the stop flag: set it (the Hikvision adapter) or keep
// the host's (the teksdk adapter).
enum class TrackStopFlag { Set, Keep };

// The SDK code of a PtzCommand, or -1 when the command has none (no SDK call is made). Auto pan,
// the auxiliary switch and (with TrackStopFlag::Set) stopping a track set param's stop flag, whose
// start and stop share one SDK code.
int PtzCommandToSdk(int command, PtzControlParam* param, TrackStopFlag trackStop = TrackStopFlag::Set);

// The SDK speed of a movement speed p1: p1 / 2, at least 1 and at most 7.
int PtzSpeed(int p1);

// The SDK's PTZ calls of one channel; each answers whether the SDK took it.
struct VendorPtzCalls {
    std::function<bool(int code, uint32_t stop, uint32_t speed)> control; // moves, lens, auto pan, auxiliary
    std::function<bool(int code, uint32_t stop)> track;                   // 34-36
    std::function<bool(int code, int preset)> preset;                     // 8, 9, 39
    std::function<bool(int code, uint8_t route, uint8_t point, uint16_t value)> cruise; // 30-33, 37, 38
};

// Carries a PtzCommand (other than reading the cruise routes) out with the calls: the code from
// PtzCommandToSdk, the speed from p1, presets from p1, cruise routes from p0 and points from p4 + 1.
// Adding a cruise point sets its preset, then its dwell time (p2) and speed (p3), the answer being
// the last call's. False without a call for a command without a code.
bool SendVendorPtz(int command, PtzControlParam* param, TrackStopFlag trackStop, const VendorPtzCalls& calls);
