// The simulator's PTZ requests (op 3, see PROTOCOL.md) for the PTZ calls of the vendor SDKs that
// number their PTZ codes alike: auxiliary 2-3, presets 8, 9 and 39, lens 11-16, moves 21-28, auto
// pan 29, cruise points 30-33, tracks 34-36, cruise run and stop 37-38 (the HCNetSDK and TEKSDK
// stand-ins), and the key-frame request they send alike.
#pragma once

#include "DevsimWire.h"

#include <cstdint>

namespace devsim {

struct SimPtzRequest {
    int code = 0, a = 0, b = 0, c = 0;
    bool stop = false;
};

enum class SdkPtzMapping { Ok, Unsupported, BadArgument };

// A move, lens, auto-pan or auxiliary code with its stop flag and speed (1-7).
SdkPtzMapping simPtzOfControl(uint32_t code, uint32_t stop, uint32_t speed, SimPtzRequest* out);
// A preset code with the preset (1-255).
SdkPtzMapping simPtzOfPreset(uint32_t code, uint32_t preset, SimPtzRequest* out);
// A cruise code with route, point and value (preset, dwell time or speed).
SdkPtzMapping simPtzOfCruise(uint32_t code, uint8_t route, uint8_t point, uint16_t value, SimPtzRequest* out);
// A track code.
SdkPtzMapping simPtzOfTrack(uint32_t code, SimPtzRequest* out);

// The arguments of the simulator's PTZ request on a device channel.
Writer simPtzArgs(int deviceChannel, const SimPtzRequest& r);
// The arguments of the simulator's key-frame request on a device channel's main or sub-stream.
Writer keyFrameArgs(int deviceChannel, bool sub);

} // namespace devsim
