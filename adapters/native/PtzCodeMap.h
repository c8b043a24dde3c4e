#pragma once

// Translation of the interface's PTZ commands into the maker's SDK PTZ codes and arguments.

#include "DeviceAdapterTypes.h"

struct PtzSdkCall {
    int code; // SDK PTZ code
    int a;
    int b;
    int c;
    uint8_t stop;
};

// Fills out for a supported command; false (out untouched) for one the SDK has no code for.
bool MapPtzCommand(int command, const PtzControlParam& param, PtzSdkCall* out);
