/*
 * Writes frame heads into the caller's buffer, which must have room for the whole head, and
 * converts between local time fields, seconds and the packed frame time. Both conversions depend
 * on the process's time zone.
 */
#include "PrivateFrame.h"

namespace devsim {

static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xFF;
}

time_t fromLocalFields(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1970 || year > 2105 || month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    tm lt{};
    lt.tm_year = year - 1900;
    lt.tm_mon = month - 1;
    lt.tm_mday = day;
    lt.tm_hour = hour;
    lt.tm_min = minute;
    lt.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies.
    lt.tm_isdst = -1;
    return mktime(&lt);
}

uint32_t packFrameTime(time_t t) {
    tm lt{};
    localtime_r(&t, &lt);
    // Years before 2000 pack as 0.
    uint32_t years = lt.tm_year >= 100 ? static_cast<uint32_t>(lt.tm_year - 100) : 0;
    // 2024-03-05 06:07:08 packs as 24, 3, 5, 6, 7 and 8 in their bit ranges, 1623876040 in all.
    return (years << 26) | (static_cast<uint32_t>(lt.tm_mon + 1) << 22) | (static_cast<uint32_t>(lt.tm_mday) << 17) |
           (static_cast<uint32_t>(lt.tm_hour) << 12) | (static_cast<uint32_t>(lt.tm_min) << 6) |
           static_cast<uint32_t>(lt.tm_sec);
}

void writeKeyHead(uint8_t* out, int width, int height, int fps, time_t t, uint32_t length) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = 0xFD;
    out[4] = static_cast<uint8_t>(0x02 | (((width >> 11) & 3) << 4) | (((height >> 13) & 3) << 6));
    out[5] = static_cast<uint8_t>(fps & 0x1F);
    out[6] = static_cast<uint8_t>((width / 8) & 0xFF);
    // Width counts in units of 8 pixels, with its bits 11 and 12 in byte 4: 2560 / 8 is 320,
    // stored as 64 here and 1 there.
    out[7] = static_cast<uint8_t>((height / 8) & 0xFF);
    put32(out + 8, packFrameTime(t));
    put32(out + 12, length);
}

void writeFrameHead(uint8_t* out, uint32_t length) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = 0xFC;
    put32(out + 4, length);
}

void writeAudioHead(uint8_t* out, uint16_t length) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = 0xF0;
    out[4] = kAudioCodecAlaw;
    out[5] = kAudioRate8000;
    out[6] = length & 0xFF;
    out[7] = length >> 8;
}

} // namespace devsim
