// One parser of the container: whole frames are checked as their bytes arrive and handed out one
// by one; what was handed out is dropped at the next input.
#pragma once

#include "StreamReaderModule.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace streamreader {

class ContainerParser {
public:
    // At most this many bytes are held; input beyond it is refused until frames are taken.
    static constexpr size_t kMaxHeld = 8 * (STREAM_PARSER_MAX_FRAME + STREAM_PARSER_HEADER_SIZE);

    int Input(const uint8_t* data, int length);
    void Reset();
    StreamFrameInfo* Next();
    StreamFrameInfo* NextKey();
    int StreamType() const { return m_streamType; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_read = 0;   // start of the next frame to hand out
    size_t m_framed = 0; // end of the whole frames checked so far
    StreamFrameInfo m_record{};
    int m_streamType = STREAM_TYPE_UNKNOWN;
};

} // namespace streamreader
