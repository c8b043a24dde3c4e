#pragma once

// The alarm records of gtnetsdk as the interface's alarm rows.

#include <cstdint>

// The 32-byte row and the DeviceMessageKind of an SDK alarm record of a login. Type 0 (alarm
// input): kind 0, the row byte of the alarm input index set to 1 (an index outside 0-31 is dropped,
// with a line of the login held back like its other such lines); 1 (disk full): kind 4, the 16 disk
// ints as row bytes; 2 (video loss), 3 (motion), 6 (video blind): kinds 3, 1 and 2, the 16 channel
// ints as row bytes. An int becomes its byte when it is 0-255, else 0. False (nothing to report) for
// any other type and for a record shorter than its layout.
bool GtnetAlarmRow(int login, const char* info, int length, uint8_t row[32], int* kind);
