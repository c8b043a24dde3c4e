// Text and counts into the fixed fields of the maker SDKs' records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devsim {

// Copies text into a field of size bytes, cut to fit and always zero-ended (nothing when size is 0).
void copyText(char* field, size_t size, const std::string& text);

// A count into a byte field: below 0 as 0, above 255 as 255.
inline uint8_t countByte(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// A count the device reports into a byte field of a maker's record, where 255 says "not reported":
// below 0 as 0, 255 as itself, above 255 as 254 (the most the byte counts). A device that reports more
// than its record holds, as a hostile device does, so reports the most it can.
inline uint8_t reportedCountByte(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value == 255 ? 255 : value > 255 ? 254 : value);
}

} // namespace devsim
