// The frame rate estimate from 90 kHz timestamps, re-estimated every ten frames.
#include "YncFrameRate.h"
#include "YncStreamConnect.h"

#include <gtest/gtest.h>

// Eleven frames span ten intervals, so the estimate is 10 x 90000 divided by the elapsed ticks.
// With ten frames it is not yet due and the start value of 25 stays.
TEST(YncFrameRate, EstimatesFromElevenFrames) {
    struct Case {
        uint32_t step;
        int frames;
        int expected;
    };
    const Case cases[] = {
        {3600, 11, 25},                 // 10 x 90000 / 36000
        {3000, 11, 30}, {3600, 10, 25}, // too few frames: the start value
        {3000, 10, 25}, {2250, 11, 25}, // 40 per second is too high: ignored
        {8000, 11, 11},                 // 900000 / 80000 = 11.25
        {7000, 11, 13},                 // 900000 / 70000 = 12.86, rounded
    };
    for (const Case& c : cases) {
        YncFrameRate rate;
        // Counting starts at 1000 because a timestamp of 0 would be skipped.
        for (int i = 0; i < c.frames; ++i)
            rate.Update(1000 + c.step * static_cast<uint32_t>(i));
        EXPECT_EQ(rate.FrameRate(), c.expected) << c.step << " x " << c.frames;
    }
}

TEST(YncFrameRate, ReestimatesEveryTenFramesAndSkipsZeroTimestamps) {
    YncFrameRate rate;
    uint32_t t = 90000;
    for (int i = 0; i < 11; ++i, t += 3000)
        rate.Update(t);
    EXPECT_EQ(rate.FrameRate(), 30);
    // The loop has already moved t past the last frame given. Stepping back makes the first new
    // interval 3600 ticks instead of 6600, which would spoil the second estimate.
    t -= 3000;
    for (int i = 0; i < 10; ++i) {
        t += 3600;
        rate.Update(t);
    }
    EXPECT_EQ(rate.FrameRate(), 25);
    YncFrameRate zero;
    for (int i = 0; i < 20; ++i)
        zero.Update(0);
    EXPECT_EQ(zero.FrameRate(), 25);
}

TEST(YncAudioHeader, CodesOfRateAndCodec) {
    struct Case {
        int rate, codec;
        uint8_t rateCode, codecCode;
    };
    // The rate 12345 and the codec 7 are unknown, and both get code 0.
    const Case cases[] = {{8000, 0, 2, 13}, {16000, 1, 4, 14}, {48000, 3, 9, 8}, {12345, 7, 0, 0}, {4000, 0, 1, 13}};
    for (const Case& c : cases) {
        const YNCAudioFrame frame{nullptr, 0x1234, c.codec, 1, c.rate};
        uint8_t header[8];
        YncStreamConnect::BuildAudioHeader(frame, header);
        // The length goes in low byte first: 0x1234 becomes 0x34, 0x12.
        const uint8_t expected[8] = {0, 0, 1, 0xF0, 0x34, 0x12, c.rateCode, c.codecCode};
        EXPECT_EQ(0, memcmp(header, expected, 8)) << c.rate << " " << c.codec;
    }
}
