/*
 * Translates SDK PTZ codes into simulator requests. Each mapping function looks its code up in a
 * table, range or switch and fills the caller's request only when it returns Ok, so after any
 * other result the request holds what it held before. A filled request then goes through
 * simPtzArgs to become the argument bytes, with the device channel put in front.
 */
#include "SdkPtzCodes.h"

namespace devsim {

namespace {

struct CodePair {
    uint32_t sdk;
    int sim;
};

// Moves and lens: the simulator's codes 0-13.
constexpr CodePair kMoves[] = {
    {21, 0}, {22, 1}, {23, 2}, {24, 3},  {25, 4},  {27, 5},  {26, 6},
    {28, 7}, {12, 8}, {11, 9}, {14, 10}, {13, 11}, {15, 12}, {16, 13},
};
constexpr CodePair kPresets[] = {{8, 17}, {9, 18}, {39, 19}};
constexpr uint32_t kAuxiliaryTwo = 2, kAuxiliaryOne = 3, kAutoPan = 29;
constexpr int kSimAutoPanStart = 20, kSimAutoPanStop = 21, kSimAuxiliary = 25;
constexpr uint32_t kTrackFirst = 34, kTrackLast = 36;
constexpr int kSimTrackFirst = 22; // the simulator's device functions 22 to 24

SimPtzRequest request(int code, int a, int b, int c, bool stop) {
    SimPtzRequest r;
    r.code = code;
    r.a = a;
    r.b = b;
    r.c = c;
    r.stop = stop;
    return r;
}

} // namespace

SdkPtzMapping simPtzOfControl(uint32_t code, uint32_t stop, uint32_t speed, SimPtzRequest* out) {
    // Checked before the code is looked at, so auto-pan and auxiliary calls also need a speed of 1
    // to 7, though their requests don't carry it.
    if (speed < 1 || speed > 7)
        return SdkPtzMapping::BadArgument;
    for (const CodePair& move : kMoves) {
        if (move.sdk == code) {
            *out = request(move.sim, static_cast<int>(speed), 0, 0, stop != 0);
            return SdkPtzMapping::Ok;
        }
    }
    // The simulator has separate start and stop codes here, so the stop flag picks the code and
    // the request's own flag stays false.
    if (code == kAutoPan) {
        *out = request(stop ? kSimAutoPanStop : kSimAutoPanStart, 0, 0, 0, false);
        return SdkPtzMapping::Ok;
    }
    // The numbering is crossed: SDK code 3 is auxiliary 1 and code 2 is auxiliary 2.
    if (code == kAuxiliaryOne || code == kAuxiliaryTwo) {
        *out = request(kSimAuxiliary, code == kAuxiliaryOne ? 1 : 2, 0, 0, stop != 0);
        return SdkPtzMapping::Ok;
    }
    return SdkPtzMapping::Unsupported;
}

SdkPtzMapping simPtzOfPreset(uint32_t code, uint32_t preset, SimPtzRequest* out) {
    if (preset < 1 || preset > 255)
        return SdkPtzMapping::BadArgument;
    for (const CodePair& p : kPresets) {
        if (p.sdk == code) {
            *out = request(p.sim, static_cast<int>(preset), 0, 0, false);
            return SdkPtzMapping::Ok;
        }
    }
    return SdkPtzMapping::Unsupported;
}

SdkPtzMapping simPtzOfCruise(uint32_t code, uint8_t route, uint8_t point, uint16_t value, SimPtzRequest* out) {
    switch (code) {
    case 30:
    case 31:
    case 32: // the simulator's 31, 32, 33: preset, dwell, speed of a point
        *out = request(static_cast<int>(code) + 1, route, point, value, false);
        return SdkPtzMapping::Ok;
    case 33:
        *out = request(27, route, value, 0, false);
        return SdkPtzMapping::Ok;
    case 37:
        *out = request(28, route, 0, 0, false);
        return SdkPtzMapping::Ok;
    case 38:
        *out = request(29, route, 0, 0, false);
        return SdkPtzMapping::Ok;
    default:
        return SdkPtzMapping::Unsupported;
    }
}

SdkPtzMapping simPtzOfTrack(uint32_t code, SimPtzRequest* out) {
    if (code < kTrackFirst || code > kTrackLast)
        return SdkPtzMapping::Unsupported;
    *out = request(static_cast<int>(code - kTrackFirst) + kSimTrackFirst, 0, 0, 0, false);
    return SdkPtzMapping::Ok;
}

Writer simPtzArgs(int deviceChannel, const SimPtzRequest& r) {
    Writer w;
    // The order and widths are the wire layout: five 32-bit integers, then the stop flag as one
    // byte.
    w.i32(deviceChannel).i32(r.code).i32(r.a).i32(r.b).i32(r.c).u8(r.stop ? 1 : 0);
    return w;
}

Writer keyFrameArgs(int deviceChannel, bool sub) {
    Writer w;
    w.i32(deviceChannel).i32(sub ? 1 : 0);
    return w;
}

} // namespace devsim
