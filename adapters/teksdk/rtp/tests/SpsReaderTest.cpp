/*
 * Tests reading the picture size from H.264 sequence parameter sets, and the bit reader for their
 * Exp-Golomb codes. Parameter sets are written bit by bit from a shape, prefixed with a start code
 * and passed to ParseSpsSize, which returns 1 with a width and height or -1. The bit reader is
 * also driven directly, with codes from the same bit writer and with fixed bytes.
 */
#include "SpsReader.h"
#include "SpsBitReader.h"
#include "SpsFixtures.h"

#include <gtest/gtest.h>

namespace {

// One parameter set and its expected outcome; width and height are compared only when result is
// positive.
struct SpsCase {
    const char* name;
    SpsShape shape;
    int result;
    int width;
    int height;
};

SpsShape Shape(int profile, int widthMbs, int heightUnits, bool frameMbsOnly, int bottomCrop, int pocType,
               bool scaling) {
    SpsShape s;
    s.profile = profile;
    s.widthMbs = widthMbs;
    s.heightUnits = heightUnits;
    s.frameMbsOnly = frameMbsOnly;
    s.crop[3] = bottomCrop;
    s.pocType = pocType;
    s.scalingMatrix = scaling;
    return s;
}

// A macroblock is 16 pixels wide. Progressive 1080 has 68 * 16 = 1088 rows less 4 * 2 cropped.
// With field coding both the height unit and the crop unit double: 34 * 32 = 1088 less 2 * 4.
TEST(SpsReader, PictureSizeOfParameterSets) {
    const SpsCase cases[] = {
        {"progressive 1080", Shape(66, 120, 68, true, 4, 0, false), 1, 1920, 1080},
        {"field coded 1080", Shape(77, 120, 34, false, 2, 0, false), 1, 1920, 1080},
        {"high profile with scaling lists", Shape(100, 80, 45, true, 0, 0, true), 1, 1280, 720},
        {"high profile without scaling lists", Shape(100, 22, 18, true, 0, 2, false), 1, 352, 288},
        {"order count type 1 with offsets", Shape(66, 40, 30, true, 0, 1, false), 1, 640, 480},
        {"order count type 2", Shape(66, 11, 9, true, 0, 2, false), 1, 176, 144},
        {"order count type 3", Shape(66, 40, 30, true, 0, 3, false), -1, 0, 0},
    };
    for (const SpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto buffer = WithStartCode(MakeSps(c.shape));
        int w = 0, h = 0;
        EXPECT_EQ(ParseSpsSize(buffer.data(), static_cast<int>(buffer.size()), &w, &h), c.result);
        if (c.result > 0) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
}

TEST(SpsReader, SideCropsAndZeroFilledArea) {
    SpsShape s = Shape(66, 45, 36, true, 0, 0, false);
    s.crop[0] = 1;
    s.crop[1] = 3;
    s.crop[2] = 2;
    s.crop[3] = 2;
    auto buffer = WithStartCode(MakeSps(s));
    // The zeros after the parameter set stand for an unused buffer tail and must not change the
    // result.
    buffer.resize(132, 0);
    int w = 0, h = 0;
    ASSERT_EQ(ParseSpsSize(buffer.data(), static_cast<int>(buffer.size()), &w, &h), 1);
    // Crop units are 2 pixels here: left 1 and right 3 remove 8 columns, top 2 and bottom 2 remove
    // 8 rows.
    EXPECT_EQ(w, 720 - 8);
    EXPECT_EQ(h, 576 - 8);
}

TEST(SpsReader, RefusesWhatItCannotFollow) {
    int fieldBits = 0;
    const auto full = WithStartCode(MakeSps(Shape(66, 120, 68, true, 4, 0, false), &fieldBits));
    int w = 0, h = 0;
    // Every cut before the last cropping field ends fails instead of reading on.
    const size_t needed = 4 + static_cast<size_t>((fieldBits + 7) / 8);
    // The fields take 79 bits, so 4 + 10 = 14 of the 15 bytes are enough; the stop bit is not
    // needed.
    ASSERT_EQ(ParseSpsSize(full.data(), static_cast<int>(needed), &w, &h), 1);
    for (size_t cut = 0; cut < needed; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(ParseSpsSize(full.data(), static_cast<int>(cut), &w, &h), -1);
    }
    EXPECT_EQ(ParseSpsSize(nullptr, 10, &w, &h), -1);
    EXPECT_EQ(ParseSpsSize(full.data(), static_cast<int>(full.size()), nullptr, &h), -1);
    // 0x68 carries NAL type 8, a picture parameter set, where 7 is wanted.
    const uint8_t pps[] = {0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
    EXPECT_EQ(ParseSpsSize(pps, sizeof pps, &w, &h), -1);
    // A code of more than 31 leading zeros.
    const uint8_t zeros[] = {0, 0, 0, 1, 0x67, 66, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(ParseSpsSize(zeros, sizeof zeros, &w, &h), -1);
}

TEST(SpsReader, SearchSkipsToTheFirstSpsThatParses) {
    auto buffer = WithStartCode({0x67, 66, 0, 40, 0x80 | 0x20}); // ends inside its fields
    const auto good = WithStartCode(MakeSps(Shape(66, 20, 15, true, 0, 0, false)));
    buffer.insert(buffer.end(), good.begin(), good.end());
    int w = 0, h = 0;
    // The failed first set must not end the search, and the size has to come from the second: 20 *
    // 16 by 15 * 16.
    ASSERT_EQ(ParseSpsSize(buffer.data(), static_cast<int>(buffer.size()), &w, &h), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

TEST(SpsBitReader, ExpGolombCodesOfEveryLength) {
    // For each count of leading zeros (code lengths 1 to 63 bits) the first, a middle and the
    // last code number of that length, followed by a marker field.
    for (int zeros = 0; zeros <= 31; ++zeros) {
        // With 2 leading zeros the code numbers run from 3 to 6 in 5 bits. At 31 the last is 2^32
        // - 2, which still fits the 32-bit argument of the writer.
        const uint64_t first = (uint64_t{1} << zeros) - 1;
        const uint64_t last = (uint64_t{1} << (zeros + 1)) - 2;
        for (uint64_t value : {first, (first + last) / 2, last}) {
            SCOPED_TRACE(value);
            TestBitWriter w;
            w.Ue(static_cast<uint32_t>(value));
            EXPECT_EQ(w.BitCount(), 2 * zeros + 1);
            w.Bits(0x5, 3);
            const auto bytes = w.Finish();
            SpsBitReader r(bytes.data(), static_cast<int>(bytes.size()));
            EXPECT_EQ(r.Ue(), value);
            // The marker reads back as 5 only if Ue consumed exactly the bits of its code.
            EXPECT_EQ(r.Bits(3), 0x5u);
            EXPECT_FALSE(r.Failed());
        }
    }
    // Odd code numbers map to positive values and even ones to negative: 0x28 starts with 00101,
    // code number 4, hence -2.
    const struct {
        uint8_t byte;
        int32_t se;
    } signedCodes[] = {{0x80, 0}, {0x40, 1}, {0x60, -1}, {0x20, 2}, {0x28, -2}, {0x30, 3}, {0x38, -3}};
    for (const auto& c : signedCodes) {
        SpsBitReader r(&c.byte, 1);
        EXPECT_EQ(r.Se(), c.se) << int{c.byte};
    }
    const uint8_t truncated[] = {0x00, 0x01}; // 15 zeros, a 1, then 15 bits missing
    SpsBitReader r(truncated, 2);
    // A failed read returns 0, which is also a valid code number, so only Failed() tells the two
    // apart.
    EXPECT_EQ(r.Ue(), 0u);
    EXPECT_TRUE(r.Failed());
}

} // namespace
