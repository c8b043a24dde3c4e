#pragma once

// The client's data callbacks get whole frames: one call per frame, whose buffer starts with the
// frame's private header (PrivateFrameHeader.h) and holds all of its data behind it, the header's
// length field giving the size of that data. An adapter whose SDK hands a frame's header and data
// apart, or a frame in several buffers, joins them here. One object per stream, used by one
// thread at a time; its buffer is reused from frame to frame.

#include <cstddef>
#include <cstdint>
#include <vector>

class WholeFrame {
public:
    // Header and data joined; valid until the next call on this object.
    const uint8_t* Join(const uint8_t* header, size_t headerSize, const uint8_t* data, size_t size);

    // One buffer of a frame that may come in several: the first starts with a private header, the
    // next ones continue it. True when this buffer completed the frame (Data and Size then hold
    // it); a buffer that neither starts nor continues a frame is dropped.
    bool Add(const uint8_t* buffer, size_t size);
    // True while a frame begun by Add waits for its further buffers.
    bool Gathering() const { return m_expected != 0; }
    const uint8_t* Data() const { return m_bytes.data(); }
    int Size() const { return static_cast<int>(m_bytes.size()); }

    // Header plus data of the frame whose private header starts data; 0 when it starts with none.
    static size_t FrameSizeOf(const uint8_t* data, size_t size);

private:
    std::vector<uint8_t> m_bytes;
    size_t m_expected = 0; // the size of the frame being gathered; 0 when none is
};
