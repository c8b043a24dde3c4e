// One frame cut out of the input: a private-format frame with its header, or a raw H.264 access unit.
#ifndef VELMO_PLAYSDK_MEDIAUNIT_H
#define VELMO_PLAYSDK_MEDIAUNIT_H

#include "FrameHeader.h"

#include <cstdint>
#include <vector>

namespace velmoplay {

struct MediaUnit {
    FrameHeader header;         // kind, and for private frames the header's fields
    std::vector<uint8_t> bytes; // the unit as it stood in the input (header included)
    size_t payloadOffset = 0;   // start of the frame data inside bytes
    uint64_t streamOffset = 0;  // position of the unit's first byte in the input
    bool raw = false;           // cut from a raw Annex B stream (no header)

    bool IsVideo() const { return header.kind == FrameKind::KeyVideo || header.kind == FrameKind::Video; }
    bool IsKey() const { return header.kind == FrameKind::KeyVideo; }
    const uint8_t* Payload() const { return bytes.data() + payloadOffset; }
    size_t PayloadSize() const { return bytes.size() - payloadOffset; }
};

} // namespace velmoplay

#endif
