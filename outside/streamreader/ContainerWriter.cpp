/*
 * Repackages private-format units as container frames. AppendPrivateStream cuts the stream with
 * UnitLength and passes each unit to AppendPrivate, which translates the head into a
 * ContainerHeader and lets Append write header and payload. Size, rate and time come only with key
 * frames, so m_video carries them from call to call; a writer therefore serves one stream, fed in
 * order.
 */
#include "ContainerWriter.h"

namespace streamreader {

namespace {

constexpr size_t kKeyHead = 16;
constexpr size_t kShortHead = 8;

uint32_t Get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

bool ContainerWriter::Append(std::vector<uint8_t>& out, ContainerHeader header, const uint8_t* payload, size_t length) {
    if (length > STREAM_PARSER_MAX_FRAME)
        return false;
    header.length = static_cast<uint32_t>(length);
    const size_t at = out.size();
    // Growing out may move its storage, so payload must not point into it, and the write address
    // is taken after the resize.
    out.resize(at + STREAM_PARSER_HEADER_SIZE);
    WriteHeader(header, out.data() + at);
    out.insert(out.end(), payload, payload + length);
    return true;
}

size_t ContainerWriter::UnitLength(const uint8_t* data, size_t size) {
    if (size < kShortHead || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return 0;
    size_t head, payload;
    switch (data[3]) {
    case 0xFD:
        if (size < kKeyHead)
            return 0;
        head = kKeyHead;
        payload = Get32(data + 12);
        break;
    case 0xFC:
        head = kShortHead;
        payload = Get32(data + 4);
        break;
    case 0xF0:
        head = kShortHead;
        payload = static_cast<size_t>(data[6] | data[7] << 8);
        break;
    default:
        return 0;
    }
    // size is at least head in every case that gets here, so the subtraction cannot wrap.
    return payload <= size - head ? head + payload : 0;
}

bool ContainerWriter::AppendPrivate(std::vector<uint8_t>& out, const uint8_t* unit, size_t size) {
    if (UnitLength(unit, size) != size)
        return false;
    ContainerHeader h;
    size_t head = kShortHead;
    switch (unit[3]) {
    case 0xFD: {
        head = kKeyHead;
        // Packed from the top as 6 bits of year since 2000, 4 month, 5 day, 5 hour, 6 minute and 6
        // second: 0x354E824A is 2013-05-07 08:09:10.
        const uint32_t time = Get32(unit + 8);
        m_video.type = STREAM_FRAME_VIDEO;
        m_video.frameRate = unit[5] & 0x1F;
        // The byte counts steps of 8 pixels and two bits of unit[4] add 2048 each: 64 with bits 01
        // gives 512 + 2048 = 2560.
        m_video.width = static_cast<uint16_t>(unit[6] * 8 + (((unit[4] >> 4) & 3) << 11));
        m_video.height = static_cast<uint16_t>(unit[7] * 8 + (((unit[4] >> 6) & 3) << 13));
        m_video.year = static_cast<uint16_t>((time >> 26) + 2000);
        m_video.month = (time >> 22) & 0x0F;
        m_video.day = (time >> 17) & 0x1F;
        m_video.hour = (time >> 12) & 0x1F;
        m_video.minute = (time >> 6) & 0x3F;
        m_video.second = time & 0x3F;
        h = m_video;
        h.subType = STREAM_VIDEO_KEY;
        break;
    }
    case 0xFC:
        // Before the first key frame the copied size, rate and time are still zero.
        h = m_video;
        h.type = STREAM_FRAME_VIDEO;
        h.subType = STREAM_VIDEO_OTHER;
        break;
    default: // audio
        h.type = STREAM_FRAME_AUDIO;
        h.audioCode = unit[4];
        h.bitsPerSample = 16;
        h.samplesPerSecond = 8000;
        break;
    }
    return Append(out, h, unit + head, size - head);
}

// On failure the units before the bad one stay in out.
bool ContainerWriter::AppendPrivateStream(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t length = UnitLength(data, size);
        if (length == 0 || !AppendPrivate(out, data, length))
            return false;
        data += length;
        size -= length;
    }
    return true;
}

} // namespace streamreader
