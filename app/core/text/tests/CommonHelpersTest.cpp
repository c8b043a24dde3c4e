/*
 * Checks the text, mapping, date, disk and copy helpers against fixed tables of input and expected
 * output. Several tests preset the output variables with marker values, so a helper that writes
 * where it must leave its output alone is caught. No language is loaded here, so the expected
 * display texts are the translation keys themselves. The disk test measures a real temporary
 * folder and compares the result with statvfs.
 */
#include "CommonHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/statvfs.h>

namespace {
// Has the field names that the message templates read (code, result, param2), which is all those
// templates ask of a type.
struct FakeMessage {
    int code = 0;
    int kind = 0;
    int requestId = 0;
    int result = 0;
    int param1 = 0;
    int param2 = 0;
};
} // namespace

TEST(CommonHelpersTest, ResultTexts) {
    // detail travels as param2. The rows of codes 3 and 6 vary the detail, those of 14 and 403 the
    // result; code 5 has no table and must give an empty text.
    const struct {
        int code, result, detail;
        const char* text;
    } cases[] = {
        {3, 0, 0, "Tip.Success!"},
        {3, 0, -13, "Tip.The digi channel has not connected!"},
        {3, 0, -99, "Tip.Unknown error!"},
        {6, 0, -1, "Tip.Rtsp error!"},
        {6, 0, -2, "Tip.Unknown error!"},
        {7, 5, 5, "Tip.Playback or download error!"},
        {14, -2, 0, "Tip.Capture error:Disk full!"},
        {14, 4, 0, "Tip.Capture error:Unknown error!"},
        {403, -9, 0, "Tip.Open file failed!"},
        {403, -1, 0, "Tip.Unknown error!"},
        {5, -9, 0, ""},
    };
    for (const auto& c : cases) {
        FakeMessage m;
        m.code = c.code;
        m.result = c.result;
        m.param2 = c.detail;
        EXPECT_EQ(GetResultMessage(m), QString::fromUtf8(c.text)) << c.code << " " << c.result << " " << c.detail;
    }
    // Result -9 has a text of its own under code 403 but is unknown under 402, so the code takes
    // part in the choice.
    EXPECT_EQ(GetOpenRecordErrorText(402, -9), QStringLiteral("Tip.Unknown error!"));
}

TEST(CommonHelpersTest, CodeMappings) {
    const int adapter[][2] = {{0, 0},       {-11204, -13}, {-11202, -12}, {-11200, -11},
                              {-10005, -5}, {-10009, -15}, {-11201, -1}};
    for (const auto& row : adapter) {
        // No row expects 99, so an output that was not written fails.
        int out = 99;
        MapOpenVideoError(row[0], &out);
        EXPECT_EQ(out, row[1]) << row[0];
    }
    int code = 0;
    MapDeviceMessageCode(6, &code);
    EXPECT_EQ(code, -1);
    MapDeviceMessageCode(7, &code);
    EXPECT_EQ(code, -2);

    // Columns are the alarm kind, its extended event code and its plain one; 77 means the output
    // must stay untouched. Kind 2 gives 16 in the extended form only, kind 4 gives nothing in
    // either.
    const int kinds[][3] = {{0, 11, 1}, {1, 12, 2}, {2, 16, 77}, {3, 15, 77}, {4, 77, 77}};
    for (const auto& row : kinds) {
        int ext = 77, plain = 77;
        AlarmKindToEventCode(row[0], &ext, true);
        AlarmKindToEventCode(row[0], &plain, false);
        EXPECT_EQ(ext, row[1]) << row[0];
        EXPECT_EQ(plain, row[2]) << row[0];
        // The way back is checked for the extended codes: 11, 12, 16 and 15 must return kinds 0 to
        // 3.
        if (row[1] != 77) {
            int kind = -5;
            EventCodeToAlarmKind(row[1], &kind);
            EXPECT_EQ(kind, row[0]);
        }
    }
    int kind = -5;
    // 13 belongs to no kind in the table, so the preset -5 must survive.
    EventCodeToAlarmKind(13, &kind);
    EXPECT_EQ(kind, -5);
}

TEST(CommonHelpersTest, BackupCommands) {
    for (int i = 0; i < 5; ++i) {
        QString text;
        BackupCommandText(i, &text);
        // Starts outside 0 to 4, so a text the parser does not know fails the comparison.
        int back = -1;
        ParseBackupCommand(text, &back);
        EXPECT_EQ(back, i);
    }
    QString text = QStringLiteral("keep");
    BackupCommandText(5, &text);
    EXPECT_EQ(text, QStringLiteral("keep"));
    int number = 9;
    // The match is exact: without the line end, or in upper case, the text is no command and the 9
    // stays.
    ParseBackupCommand(QStringLiteral("qprocess::start"), &number);
    ParseBackupCommand(QStringLiteral("QPROCESS::START\n"), &number);
    EXPECT_EQ(number, 9);
}

TEST(CommonHelpersTest, TextParsers) {
    // Rows expecting L and R check that a failed split leaves both outputs alone. The first colon
    // splits, so 12:3:4 gives 12 and 3:4; an empty left side fails.
    const struct {
        const char* text;
        int result;
        const char *left, *right;
    } pairs[] = {{"12:3", 0, "12", "3"},
                 {":3", -1, "L", "R"},
                 {"12", -1, "L", "R"},
                 {"12:3:4", 0, "12", "3:4"},
                 {"", -1, "L", "R"}};
    for (const auto& p : pairs) {
        QString left = QStringLiteral("L"), right = QStringLiteral("R");
        EXPECT_EQ(SplitColonPair(QString::fromUtf8(p.text), &left, &right), p.result) << p.text;
        EXPECT_EQ(left, QString::fromUtf8(p.left));
        EXPECT_EQ(right, QString::fromUtf8(p.right));
    }
    // A component keeps its low 8 bits: 300 - 256 = 44. One that is no number counts as 0, while a
    // text without colons gives the default 10,10,10.
    const char* colours[][2] = {{"", "rgb(10,10,10);"},
                                {"255:0:128", "rgb(255,0,128);"},
                                {"300:0:0", "rgb(44,0,0);"},
                                {"1:x:3", "rgb(1,0,3);"},
                                {"5", "rgb(10,10,10);"}};
    for (const auto& c : colours)
        EXPECT_EQ(RgbStyleText(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];

    int a = 1, b = 2, c = 3, d = 4;
    ParseColonQuad(QStringLiteral("10:20:30:40"), &a, &b, &c, &d);
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{10, 20, 30, 40}));
    // Without the colons nothing is parsed, so a keeps the 10 of the call before.
    ParseColonQuad(QStringLiteral("7"), &a, &b, &c, &d);
    EXPECT_EQ(a, 10);
}

TEST(CommonHelpersTest, DatePartsRoundTrip) {
    int parts[6];
    // The leap day would show a month counted from 0 or a wrong day count. Both directions use
    // local time, so the machine's zone cancels out.
    const time_t t = DatePartsToTime(std::array<int, 6>{2024, 2, 29, 23, 59, 58}.data());
    TimeToDateParts(parts, t);
    EXPECT_EQ((std::vector<int>(parts, parts + 6)), (std::vector<int>{2024, 2, 29, 23, 59, 58}));
}

TEST(CommonHelpersTest, DiskSpace) {
    QTemporaryDir dir;
    qint64 freeMiB = 0, totalGiB = 0;
    ASSERT_TRUE(GetDriveSpace(&freeMiB, dir.path() + QStringLiteral("/not/yet/made.h264"), 1));
    ASSERT_TRUE(GetDriveSpace(&totalGiB, dir.path(), 0));
    EXPECT_GT(freeMiB, 0);
    EXPECT_EQ(CheckFreeDiskSpace(dir.path(), 0), 0);
    // 2^40 MiB is 2^60 bytes, more than the disk of a test machine has free.
    EXPECT_EQ(CheckFreeDiskSpace(dir.path(), qint64(1) << 40), -2);
    // Starts at 5 so that the reset to 0 on failure can be seen.
    qint64 value = 5;
    EXPECT_FALSE(GetDriveSpace(&value, QString(), 1));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(CheckFreeDiskSpace(QString(), 1), -1);
    // The sizes are those of the file system holding the nearest existing folder; a relative
    // path names no file system.
    struct statvfs fs;
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &fs), 0);
    // f_blocks counts units of f_frsize bytes. The product is formed in 64 bits, and the shift by
    // 30 turns bytes into GiB.
    EXPECT_EQ(totalGiB, qint64((uint64_t(fs.f_blocks) * fs.f_frsize) >> 30));
    qint64 notMade = -1;
    ASSERT_TRUE(GetDriveSpace(&notMade, dir.path() + QStringLiteral("/a/b"), 0));
    EXPECT_EQ(notMade, totalGiB);
    value = 5;
    EXPECT_FALSE(GetDriveSpace(&value, QStringLiteral("relative/folder"), 0));
    EXPECT_EQ(value, 0);
    // A drive letter does not make a path absolute here.
    EXPECT_FALSE(GetDriveSpace(&value, QStringLiteral("C:/Record"), 0));
    EXPECT_EQ(DriveOfPath(QStringLiteral("D:/rec/a.h264")), QStringLiteral("d"));
    EXPECT_EQ(DriveOfPath(QStringLiteral("/rec/a.h264")), QString());
}

TEST(CommonHelpersTest, BoundedCopiesAndConversions) {
    char field[8];
    // Filled with x, so a missing terminator is not hidden by a zero that was there before.
    std::memset(field, 'x', sizeof field);
    CopyTextField(field, sizeof field, "abcdefghij");
    EXPECT_STREQ(field, "abcdefg");
    // "ab" then three 2-byte characters: the cut never splits a character.
    CopyTextField(field, sizeof field, "ab\xc3\xa4\xc3\xb6\xc3\xbc");
    // The text has 8 bytes but only 7 fit beside the terminator. The seventh would be half of the
    // third character, so the cut falls back to 6.
    EXPECT_STREQ(field, "ab\xc3\xa4\xc3\xb6");

    char out[6];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(Utf8ToAnsi("plain", out, sizeof out), 5u);
    EXPECT_STREQ(out, "plain");
    EXPECT_EQ(Utf8ToAnsi("longer text", out, sizeof out), 5u);
    EXPECT_EQ(out[5], '\0');

    // Bytes pass as they are; a cut keeps whole bytes of the text.
    EXPECT_EQ(Utf8ToAnsi("\xc3\xa4\xc3\xb6", out, sizeof out), 4u);
    EXPECT_STREQ(out, "\xc3\xa4\xc3\xb6");

    // Far longer than the 256-byte buffer of DebugPrintf, which must cut it and still return 0.
    const std::string longText(1000, 'y');
    EXPECT_EQ(DebugPrintf("%s", longText.c_str()), 0);
}
