/*
 * Compares digest texts with known MD5 values and tries input lengths at which the padding changes
 * its number of blocks.
 */
#include "Md5Digest.h"

#include <gtest/gtest.h>
#include <string>

TEST(Md5Digest, RfcSuite) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // Room for 32 hex digits and the closing NUL.
        char text[33];
        Md5_DigestText(c.input, std::string(c.input).size(), text);
        EXPECT_STREQ(c.digest, text) << "input \"" << c.input << "\"";
    }
}

TEST(Md5Digest, PaddingBoundariesGiveDistinctThirtyTwoCharacterTexts) {
    // Lengths around the 56- and 64-byte padding boundaries take the one- and two-block tails.
    std::string previous;
    // The padding adds one marker byte and an eight-byte length: 55 + 9 fills one block of 64,
    // while 56 already needs a second. 119 and 120 repeat that step one block later.
    for (size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u}) {
        std::string data(n, 'x');
        char text[33];
        Md5_DigestText(data.data(), n, text);
        EXPECT_EQ(32u, std::string(text).size());
        EXPECT_NE(previous, text);
        previous = text;
    }
    char text[33];
    // A million bytes are exactly 15625 blocks, so the last block consists of padding only.
    std::string million(1000000, 'a');
    Md5_DigestText(million.data(), million.size(), text);
    EXPECT_STREQ("7707d6ae4e027c70eea2a935c2296f21", text);
}
