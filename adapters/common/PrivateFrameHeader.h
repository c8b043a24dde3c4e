#pragma once

// The private frame headers in front of every frame an adapter hands to the client's data
// callbacks (and that the raw download files keep): key frame 00 00 01 FD (16 bytes), other video
// frame 00 00 01 FC (8 bytes) and audio 00 00 01 F0 (8 bytes); fields little-endian.

#include <cstddef>
#include <cstdint>

constexpr size_t kKeyFrameHeaderSize = 16;
constexpr size_t kVideoFrameHeaderSize = 8;
constexpr size_t kAudioFrameHeaderSize = 8;

// Date and time packed as (year - 2000) << 26 | month << 22 | day << 17 | hour << 12 |
// minute << 6 | second.
uint32_t PackFrameTime(int year, int month, int day, int hour, int minute, int second);

// Byte 4 is 2, then the low byte of the frame rate, the low bytes of width / 8 and height / 8
// (divisions truncating toward zero), the packed time and the frame length.
void WriteKeyFrameHeader(uint8_t out[kKeyFrameHeaderSize], int frameRate, int width, int height, uint32_t packedTime,
                         uint32_t length);
void WriteVideoFrameHeader(uint8_t out[kVideoFrameHeaderSize], uint32_t length);
// The audio code, the low byte of the bits per sample and the length in 16 bits.
void WriteAudioFrameHeader(uint8_t out[kAudioFrameHeaderSize], uint8_t audioCode, int bitsPerSample, uint16_t length);
