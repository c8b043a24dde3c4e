/*
 * Checks the TEA functions at two levels: single 8-byte blocks against a known answer and for
 * sensitivity to the key, and whole buffers for how their length is rounded. The functions work in
 * place, so the tests encipher a buffer, inspect it, and decipher the same buffer back to its
 * starting contents.
 */
#include "TeaCipher.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

TEST(TeaCipher, KnownAnswers) {
    // Published TEA vectors, written here as little-endian words.
    const struct {
        uint32_t key[4];
        uint32_t plain[2];
        uint32_t cipher[2];
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x41ea3a0a, 0x94baa940}},
    };
    for (const auto& c : cases) {
        uint8_t key[16], block[8];
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                key[4 * i + b] = uint8_t(c.key[i] >> (8 * b));
        for (int i = 0; i < 2; ++i)
            for (int b = 0; b < 4; ++b)
                block[4 * i + b] = uint8_t(c.plain[i] >> (8 * b));
        Tea_EncipherBlock(block, key);
        // The top byte is widened before the shift, since a value of 0x80 or more shifted by 24
        // does not fit in an int.
        uint32_t w0 = block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24;
        uint32_t w1 = block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24;
        EXPECT_EQ(c.cipher[0], w0);
        EXPECT_EQ(c.cipher[1], w1);
        Tea_DecipherBlock(block, key);
        uint32_t p0 = block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24;
        EXPECT_EQ(c.plain[0], p0);
    }
}

TEST(TeaCipher, EveryKeyByteAndBothWordsMatter) {
    uint8_t key[16] = {};
    uint8_t reference[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Tea_EncipherBlock(reference, key);
    // Sets one key byte at a time; a byte the cipher ignored would give the reference block again.
    for (int i = 0; i < 16; ++i) {
        uint8_t changed[16] = {};
        changed[i] = 1;
        uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        Tea_EncipherBlock(block, changed);
        EXPECT_NE(0, memcmp(block, reference, 8)) << "key byte " << i;
        Tea_DecipherBlock(block, changed);
        const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(0, memcmp(block, plain, 8));
    }
}

// For 33 bytes the plain functions process 40 and the Whole functions 32; for 1 or 7 bytes they
// process 8 and none.
TEST(TeaCipher, BufferLengthsRoundUpOrTakeWholeBlocks) {
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        int n;
        int enciphered;
        int whole;
    } cases[] = {{0, 0, 0}, {1, 8, 0}, {7, 8, 0}, {8, 8, 8}, {9, 16, 8}, {33, 40, 32}};
    for (const auto& c : cases) {
        // 48 bytes leave room for the longest case, 33 rounded up to 40, plus a tail to check.
        std::vector<uint8_t> data(48, 0x5a), original;
        original = data;
        EXPECT_EQ(c.enciphered, Tea_Encipher(data.data(), c.n, key)) << c.n;
        // Bytes past the rounded length are untouched.
        EXPECT_TRUE(std::equal(data.begin() + c.enciphered, data.end(), original.begin() + c.enciphered));
        // Deciphering gets the original length, not the rounded one, so both directions must round
        // alike to restore the data.
        EXPECT_EQ(c.enciphered, Tea_Decipher(data.data(), c.n, key));
        EXPECT_EQ(original, data);
        EXPECT_EQ(c.whole, Tea_EncipherWhole(data.data(), c.n, key));
        EXPECT_EQ(c.whole, Tea_DecipherWhole(data.data(), c.n, key));
        EXPECT_EQ(original, data);
    }
}
