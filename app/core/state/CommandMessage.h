#pragma once

#include <cstdint>

// The fixed-size record of the command bus: every request, response and event. Zero-filled before
// use and always copied by value. param5 and param6 may carry the address of a buffer the sender
// owns, so they are pointer-wide.
struct CommandMessage {
    int32_t code = 0;      // command or event code
    int32_t kind = 0;      // 0 request, 1 response, 2 event
    int32_t requestId = 0; // given when the request is posted
    int32_t result = 0;
    int32_t param1 = 0; // most often the channel
    int32_t param2 = 0; // stream type, PTZ command, event sub-kind, detailed result
    int32_t param3 = 0;
    int32_t param4 = 0;
    intptr_t param5 = 0;
    intptr_t param6 = 0;
    int32_t deviceId = 0;
    int32_t param7 = 0; // preset, configuration command, login handle, event time
    int32_t param8 = 0;
    int32_t param9 = 0;
    char text[256] = {};
    char text2[256] = {};
    int32_t linkId = 0;
};
