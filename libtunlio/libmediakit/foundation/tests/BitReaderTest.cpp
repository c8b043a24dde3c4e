/*
 * Checks the plain and the NAL bit reader against small byte arrays whose expected bits can be
 * worked out by hand. The plain reader is driven through reads, skips and push-backs, including
 * reads that cross a reservoir refill or run off the end. The NAL cases check which 0x03 bytes are
 * dropped and that the count of available bits leaves them out. Failed checks only write to stderr
 * and carry on, so the tests capture that output and then examine the reader's state.
 */
#include "vantor/NALBitReader.h"
#include "vantor/VBitReader.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor;

TEST(VBitReader, ReadsMostSignificantFirst) {
    const uint8_t d[] = {0xA5, 0xFF};
    VBitReader br(d, 2);
    EXPECT_EQ(br.getBits(4), 0xAu);
    // Joins the low half of 0xA5 to the high half of 0xFF: 5 and F give 0x5F.
    EXPECT_EQ(br.getBits(8), 0x5Fu);
    EXPECT_EQ(br.numBitsLeft(), 4u);
    // Twelve of sixteen bits are used, so data() names the byte that holds the next unread bit,
    // however many bytes the reservoir has already loaded.
    EXPECT_EQ(br.data(), d + 1);
    EXPECT_EQ(br.getBits(0), 0u);

    const uint8_t four[] = {0x12, 0x34, 0x56, 0x78};
    VBitReader whole(four, 4);
    // Full width is a case of its own, because shifting a 32-bit value by 32 is undefined in C++.
    EXPECT_EQ(whole.getBits(32), 0x12345678u);

    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    VBitReader skip(six, 6);
    skip.skipBits(40);
    EXPECT_EQ(skip.numBitsLeft(), 8u);
    EXPECT_EQ(skip.getBits(8), 6u);

    const uint8_t odd[] = {0xFF, 0x00, 0xAA, 0x55, 0x0F};
    VBitReader across(odd, 5); // a read that spans a refill of the reservoir
    EXPECT_EQ(across.getBits(3), 7u);
    // The 29 bits left of the first four bytes are followed by the top three bits of 0x0F, all
    // zero, which gives 0xFF00AA55 shifted left by 3; the last five bits, 01111, remain.
    EXPECT_EQ(across.getBits(32), 0xF80552A8u);
    EXPECT_EQ(across.getBits(5), 0x0Fu);
    EXPECT_FALSE(across.overrun());
}

TEST(VBitReader, PutBitsPushesBack) {
    const uint8_t d[] = {0xAB, 0xCD};
    VBitReader br(d, 2);
    EXPECT_EQ(br.getBits(8), 0xABu);
    br.putBits(0xAB, 8);
    EXPECT_EQ(br.getBits(16), 0xABCDu);

    const uint8_t e[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    VBitReader full(e, 5);
    EXPECT_EQ(full.getBits(4), 0x1u);
    full.putBits(0x9, 4); // a full reservoir gives whole bytes back first
    EXPECT_EQ(full.getBits(32), 0x91223344u);
    EXPECT_EQ(full.getBits(8), 0x55u);
}

TEST(VBitReader, ReadingPastTheEndStopsAtTheData) {
    const uint8_t d[] = {0xF0};
    VBitReader br(d, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(br.getBits(12), 0xF00u); // the missing bits read as zeros
    // Skipping far past the end must leave the unsigned bit count at 0 and not wrap it.
    br.skipBits(1000);
    EXPECT_EQ(br.getBits(32), 0u);
    // More than 32 bits cannot come from a 32-bit value, so the call is reported and changes
    // nothing.
    br.putBits(1, 40);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("libmediakit/foundation/VBitReader:"), std::string::npos) << err;
    EXPECT_NE(err.find(" CHECK_GT( mSize,0u) failed: 0 vs. 0"), std::string::npos) << err;
    EXPECT_NE(err.find(" CHECK_LE( n,32u) failed: 40 vs. 32"), std::string::npos) << err;
    EXPECT_TRUE(br.overrun());
    EXPECT_EQ(br.numBitsLeft(), 0u);
}

TEST(NALBitReader, SkipsEmulationPreventionBytes) {
    const uint8_t d[] = {0x00, 0x00, 0x03, 0x01};
    NALBitReader br(d, 4);
    // Four bytes less the dropped 0x03 leave three payload bytes, or 24 bits.
    EXPECT_TRUE(br.atLeastNumBitsLeft(24));
    EXPECT_FALSE(br.atLeastNumBitsLeft(25));
    EXPECT_EQ(br.getBits(24), 0x000001u);
    EXPECT_EQ(br.numBitsLeft(), 0u);

    // Only one zero comes before the 0x03 here, so it is payload and all 24 bits count.
    const uint8_t keep[] = {0x00, 0x03, 0x00};
    NALBitReader one(keep, 3);
    EXPECT_TRUE(one.atLeastNumBitsLeft(24));
    EXPECT_EQ(one.getBits(24), 0x000300u);

    // The count of zeros has to start afresh after a dropped byte. Both 0x03 bytes go, leaving 00
    // 00 00 00 02 80, which is 48 bits.
    const uint8_t two[] = {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02, 0x80};
    NALBitReader twice(two, 8);
    EXPECT_TRUE(twice.atLeastNumBitsLeft(48));
    EXPECT_FALSE(twice.atLeastNumBitsLeft(49));
    EXPECT_EQ(twice.getBits(16), 0u);
    EXPECT_EQ(twice.getBits(32), 0x00000280u);

    const uint8_t onlyPrevention[] = {0x00, 0x00, 0x03};
    NALBitReader tail(onlyPrevention, 3);
    EXPECT_EQ(tail.getBits(16), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tail.getBits(8), 0u); // nothing but an emulation-prevention byte is left
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tail.overrun());
}
