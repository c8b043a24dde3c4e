#pragma once

// The device messages of the Hikvision SDK as the interface's alarm rows.

#include <cstdint>

// The 32-byte channel row and the DeviceMessageKind of an SDK message. Message 0x1100: one row
// byte per channel int (ints above 255 give 0); message 0x4000: the 32 channel bytes; the kind from
// the record's alarm type (0 alarm input, 2 video loss, 3 motion, 6 video blind; any other: 0).
// Any other message code gives the zero row and kind 0. False (nothing to report) when the record
// is missing or shorter than its code's layout.
bool AlarmRowOf(int32_t command, const char* info, uint32_t length, uint8_t row[32], int* kind);
