/*
 * Turns a host PTZ command into an SDK code and picks the call that carries it out.
 * PtzCommandToSdk looks the code up and may rewrite the stop flag in the caller's param;
 * SendVendorPtz then reads that flag and chooses control, track, preset or cruise by the code's
 * number.
 */
#include "VendorPtz.h"

#include <algorithm>

namespace {

// Negative, so SendVendorPtz can reject it with a single code < 0 test.
constexpr int kNoCode = -1;
constexpr int kKeepStop = -1;

struct PtzEntry {
    int command;
    int code;
    int stop; // the stop flag the command sets, or kKeepStop
};

// A row with kNoCode gives the same answer as a command not listed. The auxiliary commands are
// absent because their code depends on value0.
constexpr PtzEntry kPtzCodes[] = {
    {PtzTiltUp, 21, kKeepStop},
    {PtzTiltDown, 22, kKeepStop},
    {PtzPanLeft, 23, kKeepStop},
    {PtzPanRight, 24, kKeepStop},
    {PtzZoomIn, 11, kKeepStop},
    {PtzZoomOut, 12, kKeepStop},
    {PtzFocusNear, 13, kKeepStop},
    {PtzFocusFar, 14, kKeepStop},
    {PtzIrisOpen, 15, kKeepStop},
    {PtzIrisClose, 16, kKeepStop},
    {PtzGotoPreset, 39, kKeepStop},
    {PtzSetPreset, 8, kKeepStop},
    {PtzClearPreset, 9, kKeepStop},
    {PtzRunCruise, 37, kKeepStop},
    {PtzUpLeft, 25, kKeepStop},
    {PtzUpRight, 26, kKeepStop},
    {PtzDownLeft, 27, kKeepStop},
    {PtzDownRight, 28, kKeepStop},
    {PtzAddCruisePoint, 30, kKeepStop},
    {PtzDeleteCruisePoint, 33, kKeepStop},
    {PtzAutoPanStart, 29, 0},
    {PtzAutoPanStop, 29, 1},
    {PtzTrackRecordStart, 34, kKeepStop},
    {PtzTrackRecordStop, 35, kKeepStop},
    {PtzTrackRun, 36, kKeepStop},
    {PtzTrackStop, 36, 1},
    {PtzReadPresets, kNoCode, kKeepStop},
    {PtzReadTours, kNoCode, kKeepStop},
    {PtzClearCruise, kNoCode, kKeepStop},
    {PtzFunction42, kNoCode, kKeepStop},
    {PtzFunction43, kNoCode, kKeepStop},
    {PtzFunction44, kNoCode, kKeepStop},
    {PtzFunction45, kNoCode, kKeepStop},
};

constexpr int kAuxiliaryOne = 3, kAuxiliaryOther = 2;

} // namespace

int PtzCommandToSdk(int command, PtzControlParam* param, TrackStopFlag trackStop) {
    if (!param)
        return kNoCode;
    if (command == PtzAuxOn || command == PtzAuxOff) {
        // With value0 1, PtzAuxOff gives code 3 and stop 1; with any other value0 the code is 2.
        param->stop = command == PtzAuxOff ? 1 : 0;
        return param->value0 == 1 ? kAuxiliaryOne : kAuxiliaryOther;
    }
    for (const PtzEntry& entry : kPtzCodes) {
        if (entry.command != command)
            continue;
        // Returns before the row's stop value of 1 is written, leaving the host's flag as it came.
        if (entry.command == PtzTrackStop && trackStop == TrackStopFlag::Keep)
            return entry.code;
        if (entry.code != kNoCode && entry.stop != kKeepStop)
            param->stop = static_cast<uint8_t>(entry.stop);
        return entry.code;
    }
    return kNoCode;
}

int PtzSpeed(int p1) {
    // 1 halves to 0 and is raised to 1, 9 gives 4, and 20 gives 10, cut to 7.
    return std::clamp(p1 / 2, 1, 7);
}

bool SendVendorPtz(int command, PtzControlParam* param, TrackStopFlag trackStop, const VendorPtzCalls& calls) {
    if (!param)
        return false;
    const int code = PtzCommandToSdk(command, param, trackStop);
    if (code < 0)
        return false;
    // Read only after PtzCommandToSdk, which may have changed it.
    const uint32_t stop = param->stop;
    const int preset = param->value1;
    const uint8_t route = static_cast<uint8_t>(param->value0);
    const uint8_t point = static_cast<uint8_t>(param->reserved16 + 1); // p4: the point's index, from 0
    // Covers the auxiliary codes 2 and 3 too; 8 and 9 fall outside and reach the preset case.
    if ((code >= 2 && code <= 7) || (code >= 11 && code <= 29))
        return calls.control(code, stop, static_cast<uint32_t>(PtzSpeed(param->value1)));
    switch (code) {
    case 34:
    case 35:
    case 36:
        return calls.track(code, stop);
    case 39:
    case 8:
    case 9:
        return calls.preset(code, preset);
    case 30:
        if (!calls.cruise(30, route, point, static_cast<uint16_t>(preset)))
            return false;
        // This answer is dropped, so a refused dwell time doesn't stop the speed from being sent.
        calls.cruise(31, route, point, static_cast<uint16_t>(param->value2));
        return calls.cruise(32, route, point, static_cast<uint16_t>(param->reserved12)); // p3
    case 33:
        return calls.cruise(33, route, point, static_cast<uint16_t>(preset));
    case 37:
        // Code 38 has no table row: it is sent when the host's stop flag is set.
        return calls.cruise(stop ? 38 : 37, route, 0, 0);
    default:
        return false;
    }
}
