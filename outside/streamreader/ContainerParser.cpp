/*
 * Collects container bytes in one buffer and splits them into frames. Input checks the headers and
 * moves m_framed past each complete frame; Next then walks m_read up to that mark and points the
 * one shared record into the buffer. Taken bytes are erased at the next Input, which keeps m_read
 * <= m_framed <= m_bytes.size() and ends the life of earlier records.
 */
#include "ContainerParser.h"

#include "ContainerFormat.h"

namespace streamreader {

int ContainerParser::Input(const uint8_t* data, int length) {
    if (length < 0 || (!data && length > 0))
        return -1;
    // The frames handed out so far are no longer needed.
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_read));
    m_framed -= m_read;
    m_read = 0;
    // The buffer never holds more than kMaxHeld, so the subtraction cannot wrap. Frames already
    // taken are gone even when the input is refused here.
    if (static_cast<size_t>(length) > kMaxHeld - m_bytes.size())
        return -1;
    m_bytes.insert(m_bytes.end(), data, data + length);

    size_t pos = m_framed;
    while (m_bytes.size() - pos >= STREAM_PARSER_HEADER_SIZE) {
        ContainerHeader header;
        if (ReadHeader(m_bytes.data() + pos, header) != HeaderCheck::Good) {
            // Nothing after the last whole frame can be framed: drop it.
            m_bytes.resize(m_framed);
            m_streamType = STREAM_TYPE_REFUSED;
            return -1;
        }
        m_streamType = STREAM_TYPE_CONTAINER;
        // The header is good but its payload is incomplete: m_framed stays put, and the same
        // header is read again at the next input.
        if (m_bytes.size() - pos - STREAM_PARSER_HEADER_SIZE < header.length)
            break;
        pos += STREAM_PARSER_HEADER_SIZE + header.length;
        m_framed = pos;
    }
    return 0;
}

void ContainerParser::Reset() {
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_read = m_framed = 0;
    m_record = StreamFrameInfo{};
    m_streamType = STREAM_TYPE_UNKNOWN;
}

StreamFrameInfo* ContainerParser::Next() {
    if (m_framed - m_read < STREAM_PARSER_HEADER_SIZE)
        return nullptr;
    ContainerHeader h;
    ReadHeader(m_bytes.data() + m_read, h); // checked on input
    m_record = StreamFrameInfo{};
    m_record.frameData = m_bytes.data() + m_read + STREAM_PARSER_HEADER_SIZE;
    m_record.frameLength = static_cast<int32_t>(h.length);
    m_record.frameType = h.type;
    m_record.frameSubType = h.subType;
    m_record.audioCode = h.audioCode;
    m_record.year = h.year;
    m_record.month = h.month;
    m_record.day = h.day;
    m_record.hour = h.hour;
    m_record.minute = h.minute;
    m_record.second = h.second;
    m_record.frameRate = h.frameRate;
    m_record.width = h.width;
    m_record.height = h.height;
    m_record.bitsPerSample = h.bitsPerSample;
    m_record.samplesPerSecond = static_cast<int32_t>(h.samplesPerSecond);
    m_read += STREAM_PARSER_HEADER_SIZE + h.length;
    return &m_record;
}

// Frames passed over are consumed, so a null result leaves no whole frame behind.
StreamFrameInfo* ContainerParser::NextKey() {
    while (StreamFrameInfo* frame = Next())
        if (frame->frameType == STREAM_FRAME_VIDEO && frame->frameSubType == STREAM_VIDEO_KEY)
            return frame;
    return nullptr;
}

} // namespace streamreader
