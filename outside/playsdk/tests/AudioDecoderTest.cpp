/*
 * Pins the exact samples that G.711 A-law, mu-law and offset 16-bit PCM input decode to, at full
 * volume and at zero, and the refusal of an unknown code.
 */
#include "AudioDecoder.h"

#include <gtest/gtest.h>

using namespace velmoplay;

TEST(AudioDecoderTest, G711CodesGiveTheirLevels) {
    struct Case {
        uint8_t code;
        int16_t alaw, mulaw;
    };
    // Values from the G.711 tables: the smallest and the largest magnitudes of each sign.
    const Case cases[] = {
        {0xD5, 8, 716}, {0x55, -8, -716}, {0xAA, 32256, 5372}, {0x2A, -32256, -5372},
        {0xFF, 848, 0}, {0x7F, -848, 0},  {0x80, 5504, 32124}, {0x00, -5504, -32124},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioDecoder::ALawToLinear(c.code), c.alaw) << std::hex << int(c.code);
        EXPECT_EQ(AudioDecoder::MuLawToLinear(c.code), c.mulaw) << std::hex << int(c.code);
    }
}

TEST(AudioDecoderTest, CodesAndVolume) {
    std::vector<int16_t> pcm;
    const uint8_t alaw[2] = {0xAA, 0x2A};
    ASSERT_TRUE(AudioDecoder::Decode(AudioDecoder::kALaw, alaw, 2, 65535, pcm));
    EXPECT_EQ(pcm, (std::vector<int16_t>{32256, -32256}));
    // Cleared between calls so that the next comparison sees only the new samples; volume 0 must
    // still yield two samples, both silent.
    pcm.clear();
    ASSERT_TRUE(AudioDecoder::Decode(AudioDecoder::kALaw, alaw, 2, 0, pcm));
    EXPECT_EQ(pcm, (std::vector<int16_t>{0, 0}));
    pcm.clear();
    // 16-bit PCM whose bytes were each offset by 128: 0x1234 travels as 0xB4 0x92.
    const uint8_t pcm16[3] = {0xB4, 0x92, 0x00};
    ASSERT_TRUE(AudioDecoder::Decode(AudioDecoder::kPcm16, pcm16, 3, 65535, pcm));
    EXPECT_EQ(pcm, (std::vector<int16_t>{0x1234})) << "an odd trailing byte is no sample";
    // Emptied first, so the last check proves that a refused code adds no samples.
    pcm.clear();
    EXPECT_FALSE(AudioDecoder::Decode(99, alaw, 2, 65535, pcm));
    EXPECT_TRUE(pcm.empty());
}
