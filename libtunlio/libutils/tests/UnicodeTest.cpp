/*
 * Checks comparison, copying and conversion between UTF-8, UTF-16 and UTF-32, mostly with input
 * that is malformed, cut short or out of range. Conversions are tested in pairs: a length function
 * sizes the output, then the converter fills it. The expected values record how each pair treats
 * bad input, which differs: some drop it, some return -1 and some still count it as one character.
 */
#include "vantor/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Unicode, Strzcmp16AndFriends) {
    const char16_t ab[] = u"ab", abc[] = u"abc";
    // The shorter text counts as if followed by a zero unit: 0 - 0x63 ('c') gives -0x63.
    EXPECT_EQ(strzcmp16(ab, 2, abc, 3), -0x63);
    EXPECT_EQ(strzcmp16(abc, 3, ab, 2), 0x63);
    EXPECT_EQ(strzcmp16(abc, 3, abc, 3), 0);
    EXPECT_LT(strzcmp16(ab, 2, u"b", 1), 0);
    // The second operand is in network byte order. On a little-endian host the unit 0x6100 is
    // stored as the bytes 00 61, which is 'a'.
    const char16_t abcN[] = {0x6100, 0x6200, 0x6300};
    EXPECT_EQ(strzcmp16_h_n(abc, 3, abcN, 3), 0);
    EXPECT_EQ(strzcmp16_h_n(ab, 2, abcN, 3), -0x63);

    EXPECT_EQ(strlen16(abc), 3u);
    EXPECT_EQ(strnlen16(abc, 2), 2u);
    EXPECT_EQ(strlen32(U"xyz"), 3u);
    EXPECT_EQ(strnlen32(U"xyz", 9), 3u);
    EXPECT_GT(strcmp16(u"\xFFFF", u"a"), 0); // units compare unsigned
    EXPECT_EQ(strncmp16(u"abX", u"abY", 2), 0);
    EXPECT_EQ(strncmp16(u"a", u"b", 0), 0);

    char16_t dst[4] = {1, 1, 1, 1};
    const char16_t wide[] = {0x0100, 0x0041, 0x0042, 0};
    // The limit counts units without the terminator, so a limit of 2 needs room for 3.
    strncpy16(dst, wide, 2);
    EXPECT_EQ(dst[0], 0x0100);
    EXPECT_EQ(dst[1], 0x0041);
    EXPECT_EQ(dst[2], 0); // terminator behind the last unit written
    strcpy16(dst, u"hi");
    EXPECT_EQ(strcmp16(dst, u"hi"), 0);
}

TEST(Unicode, Utf8LengthValidates) {
    // A valid text yields its length in bytes, not characters: the three bytes of U+20AC give 3.
    // F4 8F BF BF is U+10FFFF, the highest code point accepted.
    struct Case {
        const char* text;
        ssize_t len;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xE2\x82\xAC", 3},
        {"\x80", -1},             // lead byte 10xxxxxx
        {"\xC3", -1},             // continuation missing
        {"\xC3(", -1},            // continuation not 10xxxxxx
        {"\xF4\x90\x80\x80", -1}, // above 0x10FFFF
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF8\x88\x80\x80\x80", -1}, // five-byte sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_length(c.text), c.len) << c.text;
}

TEST(Unicode, Utf16ToUtf8) {
    // D800 DC00 is the pair for U+10000 and takes four bytes. A surrogate without its partner adds
    // nothing, but the unit after it is kept. 00E9 and 20AC take 2 + 3 = 5 bytes.
    struct Case {
        std::u16string in;
        ssize_t len;
        std::string out;
    } cases[] = {
        {u"A", 1, "A"},
        {{0xD800, 0xDC00}, 4, "\xF0\x90\x80\x80"},
        {{0xD800}, 0, ""},
        {{0xD800, 0x0041}, 1, "A"},
        {{0x00E9, 0x20AC}, 5, "\xC3\xA9\xE2\x82\xAC"},
        {{0xDC00, 0x0041}, 1, "A"}, // stray low surrogate dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16_to_utf8_length(c.in.data(), c.in.size()), c.len);
        // One byte more than the length, for the terminator. The fill with 'x' means that the
        // converter has to write that terminator itself.
        std::vector<char> buf(size_t(c.len) + 1, 'x');
        utf16_to_utf8(c.in.data(), c.in.size(), buf.data());
        EXPECT_EQ(std::string(buf.data()), c.out);
    }
    EXPECT_EQ(utf16_to_utf8_length(nullptr, 0), -1);
}

TEST(Unicode, Utf32ToUtf8DropsInvalidCodePoints) {
    const char32_t in[] = {0x41, 0xD800, 0x110000, 0x10FFFF, 0x7FF};
    // 0x41 takes 1 byte, 0x10FFFF takes 4 and 0x7FF takes 2; the surrogate and the value above
    // 0x10FFFF take none.
    EXPECT_EQ(utf32_to_utf8_length(in, 5), 1 + 4 + 2);
    char out[16];
    utf32_to_utf8(in, 5, out);
    EXPECT_EQ(std::string(out), "A\xF4\x8F\xBF\xBF\xDF\xBF");
    EXPECT_EQ(utf32_to_utf8_length(in, 0), -1);
}

TEST(Unicode, Utf8ToUtf32) {
    const char text[] = "a\xC3\xA9\xF0\x9F\x98\x80\x80";
    const size_t len = sizeof text - 1;
    // The 8 bytes split as 1 + 2 + 4 + 1, the last being the stray 0x80.
    EXPECT_EQ(utf8_to_utf32_length(text, len), 4u);
    char32_t out[8];
    utf8_to_utf32(text, len, out);
    EXPECT_EQ(out[0], U'a');
    EXPECT_EQ(out[1], char32_t(0xE9));
    EXPECT_EQ(out[2], char32_t(0x1F600));
    EXPECT_EQ(out[3], char32_t(0)); // stray continuation byte: its low six bits
    EXPECT_EQ(out[4], char32_t(0));
    size_t next = 0;
    // Index 1 holds C3 A9: 3 << 6 | 0x29 is 0xE9, and next moves on by two bytes.
    EXPECT_EQ(utf32_from_utf8_at(text, len, 1, &next), 0xE9);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(utf32_from_utf8_at(text, len, len, &next), -1);
    // A sequence cut off by the count is not read past the count.
    const char cut[] = {char(0xE2), char(0x82)};
    EXPECT_EQ(utf8_to_utf32_length(cut, 2), 1u);
    EXPECT_EQ(utf8_to_utf32_length(nullptr, 0), 0u);
}

TEST(Unicode, Utf8ToUtf16) {
    const uint8_t smile[] = {0xF0, 0x9F, 0x98, 0x80};
    EXPECT_EQ(utf8_to_utf16_length(smile, 4), 2);
    const uint8_t cut[] = {0xE2, 0x82};
    // Unlike the UTF-32 length, a sequence cut short is an error here.
    EXPECT_EQ(utf8_to_utf16_length(cut, 2), -1);

    char16_t out[4] = {};
    char16_t* end = utf8_to_utf16(smile, 4, out);
    EXPECT_EQ(end - out, 2);
    // 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
    EXPECT_EQ(out[2], 0);

    char16_t one[1];
    EXPECT_EQ(utf8_to_utf16_n(smile, 4, one, 1), one); // the pair does not fit: nothing counted
    const uint8_t mixed[] = {'a', 0xC3, 0xA9};
    char16_t two[2];
    // Both units are used for text, so the returned end is the only mark of the length.
    EXPECT_EQ(utf8_to_utf16_n(mixed, 3, two, 2), two + 2);
    EXPECT_EQ(two[1], 0xE9);
}
