/*
 * Writes the headers byte by byte, so that their layout depends neither on the machine's byte
 * order nor on struct padding. Each writer puts the start code and kind first, then its fields.
 */
#include "PrivateFrameHeader.h"

namespace {

void Start(uint8_t* out, uint8_t kind) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = kind;
}

void Put32(uint8_t* out, uint32_t v) {
    // Lowest byte first: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out[i] = (v >> (8 * i)) & 0xFF;
}

} // namespace

uint32_t PackFrameTime(int year, int month, int day, int hour, int minute, int second) {
    // 2024-03-05 06:07:08 packs to 0x60CA61C8. Nothing is masked, so a field beyond its width
    // would spill into its neighbour; the year's six bits hold 2000 to 2063.
    return static_cast<uint32_t>(year - 2000) << 26 | static_cast<uint32_t>(month) << 22 |
           static_cast<uint32_t>(day) << 17 | static_cast<uint32_t>(hour) << 12 | static_cast<uint32_t>(minute) << 6 |
           static_cast<uint32_t>(second);
}

void WriteKeyFrameHeader(uint8_t out[kKeyFrameHeaderSize], int frameRate, int width, int height, uint32_t packedTime,
                         uint32_t length) {
    Start(out, 0xFD);
    out[4] = 2;
    out[5] = static_cast<uint8_t>(frameRate);
    // Units of 8 pixels let a byte hold sizes up to 2047: 1920 x 1080 becomes 240 and 135.
    out[6] = static_cast<uint8_t>(width / 8);
    out[7] = static_cast<uint8_t>(height / 8);
    Put32(out + 8, packedTime);
    Put32(out + 12, length);
}

void WriteVideoFrameHeader(uint8_t out[kVideoFrameHeaderSize], uint32_t length) {
    Start(out, 0xFC);
    Put32(out + 4, length);
}

void WriteAudioFrameHeader(uint8_t out[kAudioFrameHeaderSize], uint8_t audioCode, int bitsPerSample, uint16_t length) {
    Start(out, 0xF0);
    out[4] = audioCode;
    out[5] = static_cast<uint8_t>(bitsPerSample);
    out[6] = length & 0xFF;
    out[7] = length >> 8;
}
