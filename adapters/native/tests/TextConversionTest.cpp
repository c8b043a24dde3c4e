#include "TextConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TextConversion, LocalToUtf8WidthsByCodePoint) {
    struct Case {
        const char* local;
        const char* utf8;
    } cases[] = {
        {"abc", "abc"},
        {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"}, // two Chinese characters: three bytes each
        {"\xA6\xC1", "\xCE\xB1"},                         // Greek alpha, below 0x800: two bytes
        {"x\xA6\xC1y", "x\xCE\xB1y"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 0x55, sizeof out);
        LocalToUtf8(c.local, out, sizeof out);
        EXPECT_STREQ(out, c.utf8) << c.local;
    }
}

TEST(TextConversion, LocalToUtf8StaysInsideItsBuffer) {
    char out[8];
    std::memset(out, 0x55, sizeof out);
    LocalToUtf8("\xD6\xD0\xCE\xC4\xD6\xD0", out, 5); // room for one character and the NUL only
    EXPECT_STREQ(out, "\xE4\xB8\xAD");
    EXPECT_EQ(out[5], 0x55);
    LocalToUtf8("ab\xD6", out, sizeof out); // a lead byte without its partner ends the text
    EXPECT_STREQ(out, "ab");
}

TEST(TextConversion, Utf8ToLocalRoundTripAndBounds) {
    char out[32];
    std::memset(out, 0x55, sizeof out);
    Utf8ToLocal("a\xE4\xB8\xAD\xE6\x96\x87", out, sizeof out);
    EXPECT_STREQ(out, "a\xD6\xD0\xCE\xC4");
    EXPECT_EQ(out[6], 0);                  // two NULs
    Utf8ToLocal("\x80z", out, sizeof out); // a byte that cannot lead is skipped
    EXPECT_STREQ(out, "z");
    Utf8ToLocal("q\xE4\xB8", out, sizeof out); // cut short at the end: nothing past the terminator
    EXPECT_STREQ(out, "q");

    char small[5];
    std::memset(small, 0x55, sizeof small);
    Utf8ToLocal("\xE4\xB8\xAD\xE6\x96\x87", small, 4); // one character plus two NULs
    EXPECT_STREQ(small, "\xD6\xD0");
    EXPECT_EQ(small[4], 0x55);
}

TEST(TextConversion, WideToChineseThroughWide) {
    EXPECT_EQ(WideToChinese(Utf8ToWide("A\xE4\xB8\xAD")), std::string("A\xD6\xD0"));
    EXPECT_EQ(WideToChinese(Utf8ToWide("\xFF")), std::string("?"));
}

TEST(TextConversion, DottedToIpv4) {
    EXPECT_EQ(DottedToIpv4("192.168.1.10"), 192u | 168u << 8 | 1u << 16 | 10u << 24);
    EXPECT_EQ(DottedToIpv4("10.1"), 0u);
    EXPECT_EQ(DottedToIpv4("1.2.3"), 0u);
    EXPECT_EQ(DottedToIpv4("1.2.3.4567"), 1u | 2u << 8 | 3u << 16 | 456u % 256 << 24);
    EXPECT_EQ(DottedToIpv4(nullptr), 0u);
}
