// The frame's text and time conversions, the adapter's own settings file and the login search
// answers offer from it.
#include "AdapterIni.h"
#include "AdapterText.h"
#include "CalendarTime.h"
#include "SearchLogin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

TEST(AdapterText, LocalToUtf8) {
    struct Case {
        const char* local;
        const char* utf8;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"}, // three UTF-8 bytes each
        {"\xA1\xE3"
         "C",
         "\xC2\xB0"
         "C"},              // below 0x800: two bytes, the text goes on
        {"a\xD6", "a"},     // a lead byte cut off by the NUL ends the text
        {"\xFF\xFFz", "z"}, // a pair the code page lacks gives nothing
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 0x55, sizeof out);
        LocalToUtf8(c.local, out, 2 * std::strlen(c.local) + 2);
        EXPECT_STREQ(out, c.utf8) << c.local;
    }
}

TEST(AdapterText, LocalToUtf8NeverPassesItsBuffer) {
    char out[8];
    std::memset(out, 0x55, sizeof out);
    LocalToUtf8("\xD6\xD0\xCE\xC4", out, 5); // one character and the NUL
    EXPECT_STREQ(out, "\xE4\xB8\xAD");
    EXPECT_EQ(out[5], 0x55);
    LocalToUtf8("abc", out, 1);
    EXPECT_STREQ(out, "");
}

TEST(AdapterText, Utf8DecodeChar) {
    struct Case {
        const char* seq;
        int length;
        unsigned short unit;
    } cases[] = {
        {"A", 1, 0x41},
        {"\xC2\xB0", 2, 0xB0},
        {"\xE4\xB8\xAD", 3, 0x4E2D},
        {"\xF0\x9F\x98\x80", 4, 0xF600}, // a code point above 16 bits keeps its low 16 bits
        {"\x80", 8, 0},                  // a continuation byte cannot lead
        {"\xBF", 8, 0},
        {"\xFE", 8, 0},
        {"\xFF", 8, 0},
        {"\xE4\xB8", 8, 0}, // cut short by the NUL: nothing read past it
        {"\xE4"
         "A"
         "\xAD",
         8, 0}, // a byte that cannot continue the sequence
        {"\xC2", 8, 0},
    };
    for (const Case& c : cases) {
        unsigned short unit = 0;
        EXPECT_EQ(Utf8DecodeChar(&unit, reinterpret_cast<const unsigned char*>(c.seq)), c.length) << c.seq;
        EXPECT_EQ(unit, c.unit) << c.seq;
    }
    EXPECT_EQ(Utf8DecodeChar(nullptr, reinterpret_cast<const unsigned char*>("A")), -1);
}

TEST(AdapterText, Utf8EncodeChar) {
    struct Case {
        unsigned short unit;
        int length;
        const char* bytes;
    } cases[] = {
        {0, -1, ""},
        {0x41, 1, "A"},
        {0x7F, 1, "\x7F"},
        {0x80, 2, "\xC2\x80"},
        {0x7FF, 2, "\xDF\xBF"},
        {0x800, 3, "\xE0\xA0\x80"},
        {0x4E2D, 3, "\xE4\xB8\xAD"},
        {0xFFFF, 3, "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char out[4] = {};
        EXPECT_EQ(Utf8EncodeChar(out, c.unit), c.length) << c.unit;
        EXPECT_STREQ(out, c.bytes) << c.unit;
    }
}

TEST(AdapterText, Utf8ToLocal) {
    struct Case {
        const char* utf8;
        const char* local;
    } cases[] = {
        {"abc", "abc"},
        {"a\xE4\xB8\xAD\xE6\x96\x87", "a\xD6\xD0\xCE\xC4"},
        {"\x80z", "z"},     // a byte that cannot lead is skipped
        {"q\xE4\xB8", "q"}, // cut short at the end: nothing past the NUL is read
        {"\xE4"
         "A",
         "A"},               // cut short by a byte that cannot continue: skipped, the text goes on
        {"\xC4\x85!", "?!"}, // no local form
    };
    for (const Case& c : cases) {
        char out[32];
        std::memset(out, 0x55, sizeof out);
        Utf8ToLocal(reinterpret_cast<const unsigned char*>(c.utf8), out, std::strlen(c.utf8) + 1);
        EXPECT_STREQ(out, c.local) << c.utf8;
    }
    char small[4];
    std::memset(small, 0x55, sizeof small);
    Utf8ToLocal(reinterpret_cast<const unsigned char*>("\xE4\xB8\xAD\xE6\x96\x87"), small, 3);
    EXPECT_STREQ(small, "\xD6\xD0");
    EXPECT_EQ(small[3], 0x55);
}

// Runs with a fixed time zone (UTC+8, no daylight saving) and puts the old one back.
class FixedZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadZone = tz != nullptr;
        if (tz)
            m_zone = tz;
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

TEST_F(FixedZone, SecondsToCalendarAndBack) {
    struct Case {
        int seconds;
        CalendarTime fields;
    } cases[] = {
        {0, {1970, 1, 1, 8, 0, 0}},
        {86399, {1970, 1, 2, 7, 59, 59}},
        {951782400, {2000, 2, 29, 8, 0, 0}},
        {1700000000, {2023, 11, 15, 6, 13, 20}},
    };
    for (const Case& c : cases) {
        CalendarTime t{};
        SecondsToCalendar(c.seconds, &t);
        EXPECT_EQ(std::memcmp(&t, &c.fields, sizeof t), 0)
            << c.seconds << ": " << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
        EXPECT_EQ(CalendarToSeconds(c.fields), c.seconds);
    }
    EXPECT_EQ(CalendarToSeconds(CalendarTime{2020, 13, 1, 0, 0, 0}), -1);
    EXPECT_EQ(CalendarToSeconds(CalendarTime{2020, 1, 1, 24, 0, 0}), -1);
}

TEST(AdapterIni, LiesBesideTheLibraryAndFallsBackToDefaults) {
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string folder(self);
    folder.erase(folder.rfind('/'));
    const AdapterIni ini("frame_test_adapter.ini");
    EXPECT_EQ(ini.Path(), folder + "/frame_test_adapter.ini");
    std::remove(ini.Path().c_str());
    EXPECT_EQ(ini.Text("Search/User", "admin"), "admin"); // no file
    {
        FILE* f = std::fopen(ini.Path().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Search]\nUser=operator\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(ini.Text("Search/User", "admin"), "operator");
    EXPECT_EQ(ini.Text("Search/Password", "80716"), "80716"); // no key
    std::remove(ini.Path().c_str());
}

TEST(SearchLogin, ReadsTheSettingsFileAndCutsTheTextsToTheirFields) {
    const AdapterIni ini("search_login_test_adapter.ini");
    std::remove(ini.Path().c_str());
    const SearchLogin defaults = SearchLogin::Read("search_login_test_adapter.ini", "admin", "pelqo");
    EXPECT_EQ(defaults.user, "admin");
    EXPECT_EQ(defaults.password, "pelqo");

    const std::string longUser(100, 'u');
    {
        FILE* f = std::fopen(ini.Path().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(("[Search]\nUser=" + longUser + "\nPassword=sesame\n").c_str(), f);
        std::fclose(f);
    }
    const SearchLogin login = SearchLogin::Read("search_login_test_adapter.ini", "admin", "pelqo");
    std::remove(ini.Path().c_str());
    EXPECT_EQ(login.user, longUser);
    EXPECT_EQ(login.password, "sesame");
    DeviceSearchResult result;
    std::memset(&result, 0x55, sizeof result);
    login.FillIn(&result);
    EXPECT_EQ(std::string(result.userName), longUser.substr(0, sizeof result.userName - 1));
    EXPECT_STREQ(result.password, "sesame");
    for (size_t i = 7; i < sizeof result.password; ++i)
        ASSERT_EQ(result.password[i], 0) << i;
    EXPECT_EQ(static_cast<unsigned char>(result.address[0]), 0x55u); // the rest of the answer stays
}

} // namespace
