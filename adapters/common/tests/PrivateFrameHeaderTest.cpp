// The private frame headers, byte by byte.
#include "PrivateFrameHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ints make a failed comparison print plain numbers, and N comes from the array, so the header's
// length is compared along with its bytes.
template <size_t N> std::vector<int> Bytes(const uint8_t (&b)[N]) {
    return std::vector<int>(b, b + N);
}

} // namespace

// The fields sit, from the top, as year minus 2000 (from bit 26), month (22), day (17), hour (12),
// minute (6) and second (0). The first case is 13<<26 | 5<<22 | 7<<17 | 8<<12 | 9<<6 | 10 =
// 0x354E824A. The year has six bits, so 2063 (63) fills them.
TEST(PrivateFrameHeader, PackedTime) {
    struct Case {
        int year, month, day, hour, minute, second;
        uint32_t packed;
    } cases[] = {
        {2013, 5, 7, 8, 9, 10, 0x354E824Au}, // bytes 4A 82 4E 35
        {2000, 1, 1, 0, 0, 0, 0x00420000u},
        {2063, 12, 31, 23, 59, 59, 0xFF3F7EFBu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackFrameTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.packed) << c.year;
}

// Width and height are stored in units of 8 pixels, one byte each: 2560 / 8 = 320 = 0x140 leaves
// 64. A rate of 300 = 0x12C likewise leaves 44.
TEST(PrivateFrameHeader, KeyFrame) {
    struct Case {
        int frameRate, width, height;
        std::vector<int> bytes4To7;
    } cases[] = {
        {25, 1280, 720, {2, 25, 160, 90}},
        {30, 2560, 1440, {2, 30, 64, 180}}, // 320 keeps its low byte
        {300, 1920, 1080, {2, 44, 240, 135}},
        {25, 1283, 7, {2, 25, 160, 0}}, // divisions truncate
    };
    for (const Case& c : cases) {
        uint8_t h[kKeyFrameHeaderSize];
        WriteKeyFrameHeader(h, c.frameRate, c.width, c.height, PackFrameTime(2013, 5, 7, 8, 9, 10), 0x01020304);
        EXPECT_EQ(Bytes(h), std::vector<int>({0, 0, 1, 0xFD, c.bytes4To7[0], c.bytes4To7[1], c.bytes4To7[2],
                                              c.bytes4To7[3], 0x4A, 0x82, 0x4E, 0x35, 4, 3, 2, 1}))
            << c.width << "x" << c.height;
    }
}

TEST(PrivateFrameHeader, VideoAndAudio) {
    uint8_t v[kVideoFrameHeaderSize];
    // 70000 is 0x00011170, stored low byte first.
    WriteVideoFrameHeader(v, 70000);
    EXPECT_EQ(Bytes(v), std::vector<int>({0, 0, 1, 0xFC, 0x70, 0x11, 0x01, 0}));
    uint8_t a[kAudioFrameHeaderSize];
    WriteAudioFrameHeader(a, 14, 16, 320);
    EXPECT_EQ(Bytes(a), std::vector<int>({0, 0, 1, 0xF0, 14, 16, 0x40, 0x01}));
    WriteAudioFrameHeader(a, 22, 0x108, 0xFFFF); // the low byte of the bits
    EXPECT_EQ(Bytes(a), std::vector<int>({0, 0, 1, 0xF0, 22, 8, 0xFF, 0xFF}));
}
