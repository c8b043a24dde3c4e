/*
 * Checks the frame header codec from both sides: headers are written into local arrays, compared
 * with fixed bytes or read back, and then shortened or altered to see them refused. Calendar times
 * are tested in two forms, the packed 32-bit field and a clock in seconds that can be added to.
 * Each test builds its own data, so their order does not matter.
 */
#include "FrameHeader.h"

#include <gtest/gtest.h>

#include <array>

using namespace velmoplay;

namespace {

// Fills the fields without a range check, which lets the tests build impossible times such as
// month 13 or hour 24.
FrameTime Time(int y, int mo, int d, int h, int mi, int s) {
    FrameTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

} // namespace

TEST(FrameHeaderTest, KeyHeaderBytesForKnownSizes) {
    struct Case {
        int width, height, rate;
        std::array<uint8_t, 8> lead;
    };
    const Case cases[] = {
        {1920, 1080, 25, {0x00, 0x00, 0x01, 0xFD, 0x02, 0x19, 0xF0, 0x87}},
        {3840, 2160, 25, {0x00, 0x00, 0x01, 0xFD, 0x12, 0x19, 0xE0, 0x0E}},
        {352, 288, 30, {0x00, 0x00, 0x01, 0xFD, 0x02, 0x1E, 0x2C, 0x24}},
    };
    for (const Case& c : cases) {
        uint8_t header[16];
        FrameHeaderCodec::WriteKey(header, c.width, c.height, c.rate, Time(2024, 3, 1, 8, 5, 9), 0x12345);
        // Only the first eight of the sixteen bytes are compared literally; time and payload size
        // are checked by reading the header back. The size 0x12345 does not fit in 16 bits, so a
        // length cut to two bytes would show.
        EXPECT_TRUE(std::equal(c.lead.begin(), c.lead.end(), header)) << c.width << "x" << c.height;
        FrameHeader read;
        ASSERT_TRUE(FrameHeaderCodec::Read(header, sizeof(header), read));
        EXPECT_EQ(read.kind, FrameKind::KeyVideo);
        EXPECT_EQ(read.payloadSize, 0x12345u);
        EXPECT_EQ(read.frameRate, c.rate);
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.time.minute, 5);
        EXPECT_EQ(read.time.second, 9);
    }
}

TEST(FrameHeaderTest, TimePacksIntoItsBitFields) {
    const FrameTime t = Time(2031, 12, 31, 23, 59, 58);
    const uint32_t packed = FrameHeaderCodec::PackTime(t);
    // The year is stored as its distance from 2000, so 2031 becomes 31 in the top six bits.
    EXPECT_EQ(packed, (31u << 26) | (12u << 22) | (31u << 17) | (23u << 12) | (59u << 6) | 58u);
    const FrameTime back = FrameHeaderCodec::UnpackTime(packed);
    EXPECT_EQ(back.year, 2031);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 59);
    EXPECT_EQ(back.second, 58);
    // A year before 2000 must pack as 0; 1999 - 2000 = -1 would otherwise fill the year bits with
    // ones.
    EXPECT_EQ(FrameHeaderCodec::PackTime(Time(1999, 1, 1, 0, 0, 0)) >> 26, 0u);
}

TEST(FrameHeaderTest, FrameClockCountsAcrossDaysMonthsAndLeapYears) {
    struct Case {
        FrameTime from;
        int64_t add;
        FrameTime to;
    };
    const Case cases[] = {
        {Time(2024, 2, 28, 23, 59, 59), 1, Time(2024, 2, 29, 0, 0, 0)},
        {Time(2023, 2, 28, 23, 59, 59), 1, Time(2023, 3, 1, 0, 0, 0)},
        {Time(2024, 12, 31, 23, 59, 30), 45, Time(2025, 1, 1, 0, 0, 15)},
        {Time(2000, 1, 1, 0, 0, 0), 86400 * 366, Time(2001, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        const int64_t clock = FrameHeaderCodec::ToClock(c.from);
        const FrameTime got = FrameHeaderCodec::FromClock(clock + c.add);
        // Equal clocks cover the time of day as well: 23:59:30 plus 45 seconds must land on
        // 00:00:15 of the next day. The date fields are then compared one by one.
        EXPECT_EQ(FrameHeaderCodec::ToClock(got), FrameHeaderCodec::ToClock(c.to));
        EXPECT_EQ(got.day, c.to.day);
        EXPECT_EQ(got.month, c.to.month);
        EXPECT_EQ(got.year, c.to.year);
    }
    EXPECT_EQ(FrameHeaderCodec::ToClock(Time(1970, 1, 1, 0, 0, 0)), -1) << "before 2000 a header holds no time";
    // Fields out of range are refused with -1, not carried over into January 2025 or the next
    // midnight.
    EXPECT_EQ(FrameHeaderCodec::ToClock(Time(2024, 13, 1, 0, 0, 0)), -1);
    EXPECT_EQ(FrameHeaderCodec::ToClock(Time(2024, 1, 1, 24, 0, 0)), -1);
}

TEST(FrameHeaderTest, ShortHeadersAndRefusals) {
    uint8_t video[8];
    FrameHeaderCodec::WriteVideo(video, 70000);
    uint8_t audio[8];
    FrameHeaderCodec::WriteAudio(audio, 14, 2, 640);
    FrameHeader read;
    ASSERT_TRUE(FrameHeaderCodec::Read(video, 8, read));
    EXPECT_EQ(read.kind, FrameKind::Video);
    EXPECT_EQ(read.payloadSize, 70000u);
    ASSERT_TRUE(FrameHeaderCodec::Read(audio, 8, read));
    EXPECT_EQ(read.kind, FrameKind::Audio);
    EXPECT_EQ(read.audioCode, 14);
    EXPECT_EQ(read.payloadSize, 640u);

    EXPECT_FALSE(FrameHeaderCodec::Read(video, 7, read)) << "truncated";
    uint8_t key[16];
    FrameHeaderCodec::WriteKey(key, 64, 64, 25, Time(2024, 1, 1, 0, 0, 0), 10);
    EXPECT_FALSE(FrameHeaderCodec::Read(key, 15, read)) << "truncated key header";
    // The header has its full 16 bytes again, so the changed byte alone must cause the refusal.
    key[4] = 0x05;
    EXPECT_FALSE(FrameHeaderCodec::Read(key, 16, read)) << "unknown version";
    const uint8_t other[8] = {0, 0, 1, 0x67, 0, 0, 0, 0};
    EXPECT_FALSE(FrameHeaderCodec::Read(other, 8, read)) << "an H.264 start code is no header";
}
