/*
 * Builds whole frames in one reused buffer, by two paths. Join copies a header and its data in one
 * go; Add takes the total from the first buffer through FrameSizeOf and appends until that many
 * bytes are held.
 */
#include "WholeFrame.h"

#include "PrivateFrameHeader.h"

#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

size_t WholeFrame::FrameSizeOf(const uint8_t* data, size_t size) {
    if (!data || size < kVideoFrameHeaderSize || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return 0;
    switch (data[3]) {
    case 0xFD:
        // The length sits at byte 12, beyond the shorter header checked above.
        return size < kKeyFrameHeaderSize ? 0 : kKeyFrameHeaderSize + Le32(data + 12);
    case 0xFC:
        return kVideoFrameHeaderSize + Le32(data + 4);
    case 0xF0: // the audio header keeps its length in 16 bits, at byte 6
        // Low byte first: 0x40, 0x01 means 320 bytes of data.
        return kAudioFrameHeaderSize + (size_t(data[6]) | size_t(data[7]) << 8);
    default:
        return 0;
    }
}

const uint8_t* WholeFrame::Join(const uint8_t* header, size_t headerSize, const uint8_t* data, size_t size) {
    // Drops a frame Add was still gathering, since its bytes are overwritten here.
    m_expected = 0;
    m_bytes.resize(headerSize + size);
    if (headerSize)
        std::memcpy(m_bytes.data(), header, headerSize);
    if (size)
        std::memcpy(m_bytes.data() + headerSize, data, size);
    return m_bytes.data();
}

bool WholeFrame::Add(const uint8_t* buffer, size_t size) {
    if (!buffer || size == 0)
        return false;
    if (m_expected == 0) {
        m_expected = FrameSizeOf(buffer, size);
        if (m_expected == 0)
            return false; // no header: not the start of a frame
        m_bytes.clear();
    }
    m_bytes.insert(m_bytes.end(), buffer, buffer + size);
    if (m_bytes.size() < m_expected)
        return false;
    m_expected = 0;
    return true;
}
