/*
 * Checks text conversion between the local code page, UTF-16 units and UTF-8, and the lookup of
 * the folder a piece of loaded code came from. The code page functions return the number of units
 * or bytes written, or -1 for input they refuse; the wide text functions return a bool and fill a
 * string. The tables run good and bad input through the same loop, with an empty expectation
 * standing for a refusal in the code page tests.
 */
#include "CodePage.h"
#include "DynamicLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

TEST(CodePage, LocalCharactersBecomeUtf16Units) {
    struct Case {
        const char* local;
        std::u16string units; // empty: refused
    } cases[] = {
        {"\xA1\xE3", u"\u00B0"},     // degree sign, below 0x800
        {"\xD6\xD0", u"\u4E2D"},     // a CJK character
        {"A\xD6\xD0z", u"A\u4E2Dz"}, // mixed with ASCII
        {"\xD6", u""},               // a lead byte without its second byte
        {"\xFF\xFF", u""},           // not a character of the code page
    };
    for (const Case& c : cases) {
        uint16_t units[8] = {};
        // The length is passed explicitly and leaves out the terminating zero, so a lone lead byte
        // arrives as a text of length 1.
        const int n = platform::LocalToUtf16(c.local, std::char_traits<char>::length(c.local), units, 8);
        if (c.units.empty()) {
            EXPECT_EQ(n, -1) << c.local;
            continue;
        }
        ASSERT_EQ(n, static_cast<int>(c.units.size())) << c.local;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(units[i], c.units[static_cast<size_t>(i)]) << c.local;
    }
}

TEST(CodePage, Utf16UnitsBecomeLocalBytes) {
    struct Case {
        uint16_t unit;
        std::string local; // empty: refused
    } cases[] = {
        {0x41, "A"}, {0x00B0, "\xA1\xE3"}, {0x4E2D, "\xD6\xD0"}, {0x0105, ""}, // a Latin letter the code page lacks
    };
    for (const Case& c : cases) {
        char out[4] = {};
        const int n = platform::Utf16ToLocal(&c.unit, 1, out, sizeof out);
        if (c.local.empty()) {
            EXPECT_EQ(n, -1) << c.unit;
            continue;
        }
        ASSERT_EQ(n, static_cast<int>(c.local.size())) << c.unit;
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.local);
    }
    // The character needs two bytes; with room for one the call fails instead of writing half of
    // it.
    char tooSmall[1];
    const uint16_t unit = 0x4E2D;
    EXPECT_EQ(platform::Utf16ToLocal(&unit, 1, tooSmall, sizeof tooSmall), -1);
}

TEST(WideText, ToUtf8AndBack) {
    // Each pair is converted both ways. The last one is a single wchar_t on this platform and four
    // bytes in UTF-8, not a surrogate pair.
    const struct {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"/tmp/clip.avi", "/tmp/clip.avi"},
        {L"/\u4e2d\u6587/\u00e9", "/\xe4\xb8\xad\xe6\x96\x87/\xc3\xa9"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        // Starting from old text shows that the result replaces it, even when the result is empty.
        std::string utf8 = "old";
        EXPECT_TRUE(platform::WideToUtf8(c.wide.c_str(), utf8));
        EXPECT_EQ(utf8, c.utf8);
        std::wstring wide = L"old";
        EXPECT_TRUE(platform::Utf8ToWide(c.utf8, wide));
        EXPECT_EQ(wide, c.wide);
    }
    std::string utf8 = "old";
    const wchar_t surrogate[] = {0xD800, 0};
    EXPECT_FALSE(platform::WideToUtf8(surrogate, utf8));
    // A refused conversion leaves the output empty, neither the old text nor a partial result.
    EXPECT_TRUE(utf8.empty());
    EXPECT_FALSE(platform::WideToUtf8(nullptr, utf8));
    std::wstring wide = L"old";
    EXPECT_FALSE(platform::Utf8ToWide("\xc3", wide)) << "a sequence cut short";
    EXPECT_TRUE(wide.empty());
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xff escape.
    EXPECT_FALSE(platform::Utf8ToWide("a\xff"
                                      "b",
                                      wide));
}

TEST(LibraryFolder, NamesTheFolderOfTheLoadedFile) {
    char self[4096] = {};
    // readlink adds no terminating zero; the byte held back from the zeroed buffer supplies it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string expected(self);
    expected.erase(expected.rfind('/'));
    // This test's code lives in the program file itself.
    EXPECT_EQ(platform::LibraryFolder(reinterpret_cast<const void*>(&platform::LibraryFolder)), expected);
    // Without an address the answer is the current folder.
    EXPECT_EQ(platform::LibraryFolder(nullptr), ".");
}

} // namespace
