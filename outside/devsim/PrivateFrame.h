// Heads of the system's private frame format: key frame 00 00 01 FD (16 bytes), other video
// frame 00 00 01 FC (8 bytes), G.711 audio 00 00 01 F0 (8 bytes); little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace devsim {

constexpr size_t kKeyHeadSize = 16;
constexpr size_t kFrameHeadSize = 8;
constexpr size_t kAudioHeadSize = 8;
constexpr uint8_t kAudioCodecAlaw = 14;
constexpr uint8_t kAudioRate8000 = 2;

// Seconds since 1970 of local date and time fields (month 1-12); -1 when they are not a time.
time_t fromLocalFields(int year, int month, int day, int hour, int minute, int second);

// The wall-clock time packed as seconds (bits 0-5), minutes (6-11), hours (12-16), day (17-21),
// month (22-25), years since 2000 (26-31), from local time fields.
uint32_t packFrameTime(time_t t);
void writeKeyHead(uint8_t* out, int width, int height, int fps, time_t t, uint32_t length);
void writeFrameHead(uint8_t* out, uint32_t length);
void writeAudioHead(uint8_t* out, uint16_t length);

} // namespace devsim
