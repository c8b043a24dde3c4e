#pragma once

// The Dahua adapter's mappings between the interface's values and the SDK's.

#include <cstdint>

// The interface's device kind of the SDK's device type byte.
int DahuaDeviceKind(uint8_t deviceType);
// The device kind of a LAN search answer's type text.
int DahuaSearchKind(const char* typeText);
// The interface's DeviceMessageKind of an SDK alarm command; -1 when it is not delivered.
int DahuaMessageKind(int command);
// The SDK's play type of a stream type; the channel moves one down for types beyond 4.
int DahuaPlayType(int streamType, int* channel);

// One PTZ command as the SDK takes it.
struct DahuaPtzCall {
    int command;
    int param1, param2, param3;
    bool stop;
    int times; // 1, or 2 for the commands the SDK wants twice
};
// The SDK call of a PtzCommand with the record's first three ints and its stop flag; false for a
// command the SDK has no equivalent of.
bool DahuaPtzCallOf(int command, int p0, int p1, int p2, bool stop, DahuaPtzCall* out);
// The SDK's I/O type of an IoControl type; -1 when none.
int DahuaIoType(int ioType);
