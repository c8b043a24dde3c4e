#pragma once

// The Hikvision adapter's PTZ commands as SDK PTZ codes.

#include "DeviceAdapterTypes.h"

// The SDK code of a PtzCommand, or -1 when the command has none (no SDK call is made). Auto pan,
// the auxiliary switch and stopping a track set param's stop flag, whose start and stop share one
// SDK code.
int PtzCommandToSdk(int command, PtzControlParam* param);

// The SDK speed of a movement speed p1: p1 / 2, at least 1 and at most 7.
int PtzSpeed(int p1);
