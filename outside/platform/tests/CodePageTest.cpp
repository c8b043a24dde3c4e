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
        {"\xA1\xE3", u"\u00B0"},         // degree sign, below 0x800
        {"\xD6\xD0", u"\u4E2D"},         // a CJK character
        {"A\xD6\xD0z", u"A\u4E2Dz"},     // mixed with ASCII
        {"\xD6", u""},                   // a lead byte without its second byte
        {"\xFF\xFF", u""},               // not a character of the code page
    };
    for (const Case& c : cases) {
        uint16_t units[8] = {};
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
        {0x41, "A"},
        {0x00B0, "\xA1\xE3"},
        {0x4E2D, "\xD6\xD0"},
        {0x0105, ""}, // a Latin letter the code page lacks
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
    char tooSmall[1];
    const uint16_t unit = 0x4E2D;
    EXPECT_EQ(platform::Utf16ToLocal(&unit, 1, tooSmall, sizeof tooSmall), -1);
}

TEST(LibraryFolder, NamesTheFolderOfTheLoadedFile) {
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string expected(self);
    expected.erase(expected.rfind('/'));
    // This test's code lives in the program file itself.
    EXPECT_EQ(platform::LibraryFolder(reinterpret_cast<const void*>(&platform::LibraryFolder)), expected);
    EXPECT_EQ(platform::LibraryFolder(nullptr), ".");
}

} // namespace
