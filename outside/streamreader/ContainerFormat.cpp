/*
 * Converts between the 28 header bytes of a frame and a ContainerHeader, byte by byte, so host
 * byte order and struct padding play no part, with both directions sharing one set of offsets that
 * must change together.
 */
#include "ContainerFormat.h"

namespace streamreader {

namespace {

const uint8_t kMagic[4] = {'V', 'S', 'R', 'F'};

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The top byte is widened to unsigned before the shift because a value of 0x80 or more would not
// fit a signed int.
uint32_t Get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xFF;
}

} // namespace

// data must hold a full header. BadMagic leaves h untouched, while TooLong is returned after every
// field has been filled in.
HeaderCheck ReadHeader(const uint8_t* data, ContainerHeader& h) {
    for (int i = 0; i < 4; ++i)
        if (data[i] != kMagic[i])
            return HeaderCheck::BadMagic;
    h.type = data[4];
    h.subType = data[5];
    h.frameRate = data[6];
    h.audioCode = data[7];
    h.length = Get32(data + 8);
    h.year = Get16(data + 12);
    h.month = data[14];
    h.day = data[15];
    h.hour = data[16];
    h.minute = data[17];
    h.second = data[18];
    h.bitsPerSample = data[19];
    h.width = Get16(data + 20);
    h.height = Get16(data + 22);
    h.samplesPerSecond = Get32(data + 24);
    return h.length > STREAM_PARSER_MAX_FRAME ? HeaderCheck::TooLong : HeaderCheck::Good;
}

// The length goes out unchecked, so callers have to bound it first.
void WriteHeader(const ContainerHeader& h, uint8_t* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = kMagic[i];
    out[4] = h.type;
    out[5] = h.subType;
    out[6] = h.frameRate;
    out[7] = h.audioCode;
    Put32(out + 8, h.length);
    Put16(out + 12, h.year);
    out[14] = h.month;
    out[15] = h.day;
    out[16] = h.hour;
    out[17] = h.minute;
    out[18] = h.second;
    out[19] = h.bitsPerSample;
    Put16(out + 20, h.width);
    Put16(out + 22, h.height);
    Put32(out + 24, h.samplesPerSecond);
}

} // namespace streamreader
