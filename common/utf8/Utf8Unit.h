#pragma once

// The UTF-8 form of one UTF-16 unit (a code point below 0x10000), shared by the adapters' text
// conversions.

#include <cstdint>

// Writes 1 to 3 bytes (out holds 3) and returns their number.
int EncodeUtf8Unit(uint16_t unit, char* out);
