/*
 * Collects received bytes in m_buffer and cuts whole messages from it; m_start marks where the
 * unread bytes begin, so taking a message moves an index rather than the data.
 */
#include "DevsimFrameParser.h"

namespace devsim {

void DevsimFrameParser::feed(const uint8_t* data, size_t size) {
    if (m_bad || size == 0)
        return;
    // Consumed bytes are removed only once they fill half the buffer: with 100 bytes and m_start
    // at 60, the last 40 move down. This keeps the copying small when many messages are taken.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

DevsimFrameParser::Status DevsimFrameParser::next(Message& out) {
    if (m_bad)
        return Bad;
    size_t avail = m_buffer.size() - m_start;
    if (avail < kHeadSize)
        return NeedMore;
    const uint8_t* h = m_buffer.data() + m_start;
    uint16_t type = static_cast<uint16_t>(h[2] | (h[3] << 8));
    // Little-endian: the bytes 2c 01 00 00 mean 300.
    uint32_t length = static_cast<uint32_t>(h[4]) | (static_cast<uint32_t>(h[5]) << 8) |
                      (static_cast<uint32_t>(h[6]) << 16) | (static_cast<uint32_t>(h[7]) << 24);
    // Checked before the payload is awaited, so a wild length cannot make the buffer grow.
    if (h[0] != 'V' || h[1] != 'D' || type == 0 || type > MsgTypeLast || length > kMaxPayload) {
        m_bad = true;
        m_buffer.clear();
        m_start = 0;
        return Bad;
    }
    if (avail - kHeadSize < length)
        return NeedMore;
    out.type = type;
    out.payload.assign(h + kHeadSize, h + kHeadSize + length);
    m_start += kHeadSize + length;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return Got;
}

} // namespace devsim
