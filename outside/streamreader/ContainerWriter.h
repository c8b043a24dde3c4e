// Builds the container that libStreamReaderModule.so splits, for the Dahua SDK stand-in and the
// tests: from frames of the private frame format, as the device simulator sends them (H.264 video
// behind 00 00 01 FD / FC heads, G.711 A-law audio behind 00 00 01 F0), or from given fields.
#pragma once

#include "ContainerFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace streamreader {

class ContainerWriter {
public:
    // Appends one frame: the header (its length set to the payload's) and the payload. False,
    // with nothing appended, when the payload is longer than the container allows.
    static bool Append(std::vector<uint8_t>& out, ContainerHeader header, const uint8_t* payload, size_t length);

    // Appends the frame of one whole private-format unit (head and data). Other video frames
    // carry the size, rate and time of the key frame before them; audio is 8000 samples a second
    // of 16 bits once decoded. False, with nothing appended, when the bytes are not one whole unit.
    bool AppendPrivate(std::vector<uint8_t>& out, const uint8_t* unit, size_t size);
    // Appends every unit of a private-format stream; false at the first bytes that are not one.
    bool AppendPrivateStream(std::vector<uint8_t>& out, const uint8_t* data, size_t size);

private:
    // The length of the unit that starts at data (head and payload); 0 when none starts there.
    static size_t UnitLength(const uint8_t* data, size_t size);

    ContainerHeader m_video; // fields of the last key frame
};

} // namespace streamreader
