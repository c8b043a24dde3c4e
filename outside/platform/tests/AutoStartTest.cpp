// The autostart entry: the desktop file it writes, the program path read back through the quoting
// rules, removal, and the failures a caller must see.
#include "AutoStart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened yields an empty string, so a missing entry shows up as a failed
// comparison, not as an error here.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test gets its own root folder, with XDG_CONFIG_HOME pointing at a "config" folder below it
// that does not exist yet. A first SetAutoStart therefore has to create both "config" and
// "autostart" before it can write.
class AutoStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/autostart-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // The value is copied because a later setenv may invalidate the pointer getenv returned.
        // m_hadHome tells an unset HOME from an empty one.
        const char* home = std::getenv("HOME");
        m_home = home ? home : "";
        m_hadHome = home != nullptr;
        ::setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    }
    // The environment belongs to the whole process, so what a test sets here would otherwise reach
    // the tests that run after it.
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        if (m_hadHome)
            ::setenv("HOME", m_home.c_str(), 1);
        std::system(("rm -rf '" + m_root + "'").c_str());
    }
    std::string Entry() const { return m_root + "/config/autostart/VelmoClient.desktop"; }

    std::string m_root;
    std::string m_home;
    bool m_hadHome = false;
};

TEST_F(AutoStartTest, WritesADesktopEntryThatNamesTheProgram) {
    ASSERT_TRUE(platform::SetAutoStart("VelmoClient", "/opt/velmo/bin/Velmo3"));
    // The whole file is compared, so the order of the keys and the final newline are fixed as well
    // as the values.
    EXPECT_EQ(ReadFile(Entry()), "[Desktop Entry]\nType=Application\nName=VelmoClient\n"
                                 "Exec=\"/opt/velmo/bin/Velmo3\"\nTerminal=false\n"
                                 "X-GNOME-Autostart-enabled=true\n");
    std::string command;
    EXPECT_TRUE(platform::ReadAutoStart("VelmoClient", &command));
    EXPECT_EQ(command, "/opt/velmo/bin/Velmo3");
}

// Paths with characters the Exec rules reserve: the line as the rules write it, and the path back.
TEST_F(AutoStartTest, ReservedCharactersAreQuoted) {
    // Two layers of escaping meet here. For a"b the Exec quoting gives a\"b, and the desktop
    // file's string escaping then doubles the backslash: a\\"b. A single backslash becomes two and
    // then four. A percent sign is doubled because it otherwise starts a field code, and a space
    // needs only the surrounding quotes.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/my velmo/Velmo3", "Exec=\"/opt/my velmo/Velmo3\""},
        {"/opt/a\"b/Velmo3", "Exec=\"/opt/a\\\\\"b/Velmo3\""},
        {"/opt/$HOME/Velmo3", "Exec=\"/opt/\\\\$HOME/Velmo3\""},
        {"/opt/back\\slash/Velmo3", "Exec=\"/opt/back\\\\\\\\slash/Velmo3\""},
        {"/opt/100%/Velmo3", "Exec=\"/opt/100%%/Velmo3\""},
        {"/opt/`tick`/Velmo3", "Exec=\"/opt/\\\\`tick\\\\`/Velmo3\""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::SetAutoStart("VelmoClient", c.path)) << c.path;
        // The newline in the searched text pins the end of the line, so nothing may follow the
        // closing quote.
        EXPECT_NE(ReadFile(Entry()).find(std::string(c.exec) + "\n"), std::string::npos) << c.path << "\n"
                                                                                         << ReadFile(Entry());
        std::string command;
        EXPECT_TRUE(platform::ReadAutoStart("VelmoClient", &command));
        EXPECT_EQ(command, c.path);
    }
}

TEST_F(AutoStartTest, RemovingEndsTheEntryAndAnAbsentOneIsNoFailure) {
    // At this point not even the autostart folder exists, and removal still succeeds.
    EXPECT_TRUE(platform::RemoveAutoStart("VelmoClient"));
    ASSERT_TRUE(platform::SetAutoStart("VelmoClient", "/opt/Velmo3"));
    EXPECT_TRUE(platform::RemoveAutoStart("VelmoClient"));
    EXPECT_NE(::access(Entry().c_str(), F_OK), 0);
    // The old text shows that a failed read clears the caller's string.
    std::string command = "left";
    EXPECT_FALSE(platform::ReadAutoStart("VelmoClient", &command));
    EXPECT_EQ(command, "");
    EXPECT_TRUE(platform::RemoveAutoStart("VelmoClient"));
}

TEST_F(AutoStartTest, FailuresAreReported) {
    // A relative program, a name that is no file name, a control character.
    EXPECT_FALSE(platform::SetAutoStart("VelmoClient", "bin/Velmo3"));
    // A separator in the name would place the entry outside the autostart folder.
    EXPECT_FALSE(platform::SetAutoStart("../VelmoClient", "/opt/Velmo3"));
    // A raw newline would split the Exec line and start a new line in the entry.
    EXPECT_FALSE(platform::SetAutoStart("VelmoClient", "/opt/new\nline"));
    EXPECT_FALSE(platform::RemoveAutoStart("a/b"));
    // The autostart folder cannot be made: a file stands in its place.
    ASSERT_EQ(::mkdir((m_root + "/config").c_str(), 0700), 0);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next call.
    std::ofstream(m_root + "/config/autostart") << "x";
    EXPECT_FALSE(platform::SetAutoStart("VelmoClient", "/opt/Velmo3"));
    // An entry that stays is a failed removal: the entry is a folder with content.
    ::unlink((m_root + "/config/autostart").c_str());
    ASSERT_EQ(::mkdir((m_root + "/config/autostart").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Entry().c_str(), 0700), 0);
    // The content matters: an empty folder could still be removed by a call that handles both
    // files and folders.
    std::ofstream(Entry() + "/inside") << "x";
    EXPECT_FALSE(platform::RemoveAutoStart("VelmoClient"));
}

// A relative XDG_CONFIG_HOME is ignored just like an unset one, and the folder then comes from
// HOME with ".config" added.
TEST_F(AutoStartTest, FolderFollowsTheEnvironment) {
    EXPECT_EQ(platform::AutoStartFolder(), m_root + "/config/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("HOME", m_root.c_str(), 1);
    EXPECT_EQ(platform::AutoStartFolder(), m_root + "/.config/autostart");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::AutoStartFolder(), m_root + "/.config/autostart");
    // Nothing has made ".config" yet, so this also shows that the fallback path gets its folders
    // created.
    ASSERT_TRUE(platform::SetAutoStart("VelmoClient", "/opt/Velmo3"));
    EXPECT_EQ(::access((m_root + "/.config/autostart/VelmoClient.desktop").c_str(), F_OK), 0);
}

} // namespace
