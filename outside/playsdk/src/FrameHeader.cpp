/*
 * Converts between the bytes of frame headers and FrameHeader, and between three forms of time:
 * broken-down fields, the packed 32-bit value of key frames, and seconds on a plain calendar
 * clock. Read first lets Announced classify the four start bytes, then picks the layout for that
 * kind; the Write functions produce the same layouts. The clock functions rest on a pair of
 * day-count helpers that are each other's inverse for real dates.
 */
#include "FrameHeader.h"

#include <cstring>

namespace velmoplay {

namespace {

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Byte 4 of a key-frame header carries the version 2 in its low nibble and two high bits of the width
// (bits 11-12) and of the height (bits 13-14) above it.
constexpr uint8_t kKeyVersion = 0x02;

} // namespace

FrameKind FrameHeaderCodec::Announced(const uint8_t* data, size_t length) {
    if (length < 4 || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return FrameKind::None;
    switch (data[3]) {
    case 0xFD:
        return FrameKind::KeyVideo;
    case 0xFC:
        return FrameKind::Video;
    case 0xF0:
        return FrameKind::Audio;
    default:
        return FrameKind::None;
    }
}

bool FrameHeaderCodec::Read(const uint8_t* data, size_t length, FrameHeader& header) {
    // Reset first, and fields are filled only after the checks, so a failed read leaves a default
    // header of kind None.
    header = FrameHeader();
    const FrameKind kind = Announced(data, length);
    switch (kind) {
    case FrameKind::KeyVideo:
        if (length < kKeyHeaderSize || (data[4] & 0x0F) != kKeyVersion)
            return false;
        header.headerSize = kKeyHeaderSize;
        header.frameRate = data[5] & 0x1F;
        // For width 2560 the header holds 64 in byte 6 and 1 in the two extra bits: 64 * 8 + (1 <<
        // 11) = 2560.
        header.width = data[6] * 8 + (((data[4] >> 4) & 3) << 11);
        header.height = data[7] * 8 + (((data[4] >> 6) & 3) << 13);
        header.time = UnpackTime(ReadLe32(data + 8));
        header.payloadSize = ReadLe32(data + 12);
        break;
    case FrameKind::Video:
        if (length < kShortHeaderSize)
            return false;
        header.headerSize = kShortHeaderSize;
        header.payloadSize = ReadLe32(data + 4);
        break;
    case FrameKind::Audio:
        if (length < kShortHeaderSize)
            return false;
        header.headerSize = kShortHeaderSize;
        header.audioCode = data[4];
        header.audioParam = data[5];
        // Audio has only a 16-bit size, so one frame carries at most 65535 payload bytes.
        header.payloadSize = uint32_t(data[6]) | uint32_t(data[7]) << 8;
        break;
    case FrameKind::None:
        return false;
    }
    header.kind = kind;
    return true;
}

void FrameHeaderCodec::WriteKey(uint8_t out[16], int width, int height, int frameRate, const FrameTime& time,
                                uint32_t payloadSize) {
    const uint8_t start[4] = {0, 0, 1, 0xFD};
    std::memcpy(out, start, 4);
    out[4] = uint8_t(kKeyVersion | ((width >> 11) & 3) << 4 | ((height >> 13) & 3) << 6);
    out[5] = uint8_t(frameRate & 0x1F);
    // Sizes are stored in steps of 8, so a width of 1366 is read back as 1360.
    out[6] = uint8_t((width / 8) & 0xFF);
    out[7] = uint8_t((height / 8) & 0xFF);
    WriteLe32(out + 8, PackTime(time));
    WriteLe32(out + 12, payloadSize);
}

void FrameHeaderCodec::WriteVideo(uint8_t out[8], uint32_t payloadSize) {
    const uint8_t start[4] = {0, 0, 1, 0xFC};
    std::memcpy(out, start, 4);
    WriteLe32(out + 4, payloadSize);
}

void FrameHeaderCodec::WriteAudio(uint8_t out[8], uint8_t audioCode, uint8_t audioParam, uint16_t payloadSize) {
    const uint8_t start[4] = {0, 0, 1, 0xF0};
    std::memcpy(out, start, 4);
    out[4] = audioCode;
    out[5] = audioParam;
    out[6] = uint8_t(payloadSize & 0xFF);
    out[7] = uint8_t(payloadSize >> 8);
}

uint32_t FrameHeaderCodec::PackTime(const FrameTime& t) {
    // Six bits hold the years 2000 to 2063; an earlier year is stored as 2000. From the top the
    // fields are year, month, day, hour, minute and second, so 2024-03-05 10:20:30 packs to
    // 0x60CAA51E.
    const uint32_t years = t.year >= 2000 ? uint32_t(t.year - 2000) & 0x3F : 0;
    return years << 26 | (uint32_t(t.month) & 0x0F) << 22 | (uint32_t(t.day) & 0x1F) << 17 |
           (uint32_t(t.hour) & 0x1F) << 12 | (uint32_t(t.minute) & 0x3F) << 6 | (uint32_t(t.second) & 0x3F);
}

FrameTime FrameHeaderCodec::UnpackTime(uint32_t packed) {
    FrameTime t;
    // No range check here: the bits can yield month 15 or second 63, which ToClock later rejects.
    t.year = 2000 + int(packed >> 26);
    t.month = int(packed >> 22) & 0x0F;
    t.day = int(packed >> 17) & 0x1F;
    t.hour = int(packed >> 12) & 0x1F;
    t.minute = int(packed >> 6) & 0x3F;
    t.second = int(packed) & 0x3F;
    return t;
}

FrameTime FrameHeaderCodec::FromLocalTime(time_t seconds) {
    struct tm local {};
    // Uses the time zone of the process, so the result is wall-clock time.
    localtime_r(&seconds, &local);
    FrameTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

// Days between 1970-01-01 and a date of the proleptic Gregorian calendar, and back.
namespace {

int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so that a leap day is the last day of its year and shifts no
    // month start. January and February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // (153 * month + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
    // April, 306 for January.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years of 146097 days, and 719468 moves day 0 to 1970-01-01: era 4 and day
    // 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down and keep
    // doe within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; without this the last days of a long span
    // would fall into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

} // namespace

int64_t FrameHeaderCodec::ToClock(const FrameTime& t) {
    // Valid times start in 2000 and give positive seconds, so -1 cannot be mistaken for one. The
    // day is only checked against 31, so 30 February 2023 counts as 2 March.
    if (!t.valid() || t.hour > 23 || t.minute > 59 || t.second > 59)
        return -1;
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

FrameTime FrameHeaderCodec::FromClock(int64_t seconds) {
    FrameTime t;
    // Rounds down for times before 1970, which keeps rest within 0 to 86399: -1 gives day -1 and
    // rest 86399, or 1969-12-31 23:59:59.
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

} // namespace velmoplay
