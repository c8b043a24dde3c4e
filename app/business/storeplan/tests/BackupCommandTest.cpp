/*
 * Checks the plain functions that stand between the command codes, the text lines and the port
 * number of the backup program, without starting a process. One table of codes and lines drives
 * both directions, so the two conversions are held to the same pairs. Input that is not recognised
 * leaves the output argument as it was, while a port that cannot be used is reported as 0.
 */
#include "BackupCommand.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LineCase {
    int code;
    const char* line;
};
const LineCase kLines[] = {
    {0, "qprocess::start\n"}, {1, "qprocess::pause\n"},   {2, "qprocess::resum\n"},
    {3, "qprocess::quite\n"}, {4, "qprocess::restart\n"},
};

TEST(BackupCommand, TextOfEachCode) {
    for (const LineCase& c : kLines) {
        // The text is filled beforehand so that replacing is told apart from appending, and, in
        // the second loop, an untouched text from a cleared one.
        QString text = QStringLiteral("before");
        BackupCommandText(c.code, text);
        EXPECT_EQ(text, QLatin1String(c.line)) << c.code;
    }
    for (int code : {-1, 5, 100}) {
        QString text = QStringLiteral("before");
        BackupCommandText(code, text);
        EXPECT_EQ(text, QStringLiteral("before")) << code;
    }
}

TEST(BackupCommand, ParseWholeLinesOnly) {
    for (const LineCase& c : kLines) {
        // -7 is no command code, so it still being there afterwards proves the parser wrote
        // nothing.
        int code = -7;
        ParseBackupCommand(QLatin1String(c.line), code);
        EXPECT_EQ(code, c.code) << c.line;
    }
    const char* const others[] = {"qprocess::start",
                                  "qprocess::start\r\n",
                                  "Qprocess::start\n",
                                  "qprocess::start\n\n",
                                  " qprocess::pause\n",
                                  "qprocess::restar\n",
                                  "",
                                  "\n"};
    for (const char* text : others) {
        int code = -7;
        ParseBackupCommand(QLatin1String(text), code);
        EXPECT_EQ(code, -7) << text;
    }
}

TEST(BackupCommand, PortSetting) {
    struct Case {
        const char* value; // null: no key
        int port;
    };
    // 0: a free port of the program's choice.
    const Case cases[] = {{nullptr, 0}, {"12345", 12345}, {"1", 1},   {"65535", 65535}, {"0", 0},
                          {"65536", 0}, {"-5", 0},        {"abc", 0}, {"", 0},          {"80x", 0}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("Config.ini"));
        QFile::remove(file);
        {
            // The inner scope matters: QSettings writes its file at the latest when destroyed, and
            // ReadBackupPort opens that file afterwards. The Language entry makes the file exist
            // even in the row that has no port key.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Basic/Language"), QStringLiteral("English"));
            if (c.value)
                settings.setValue(QStringLiteral("Backup/Port"), QString::fromLatin1(c.value));
        }
        EXPECT_EQ(ReadBackupPort(file), c.port) << (c.value ? c.value : "(none)");
    }
    EXPECT_EQ(ReadBackupPort(dir.filePath(QStringLiteral("absent.ini"))), 0);
}

TEST(BackupCommand, PortLine) {
    EXPECT_EQ(BackupPortLine(43121), QByteArray("Arkivo3 port: 43121\n"));
    // The closing line feed is optional, but the digits are judged strictly: 0000080 gives 0, not
    // 80.
    const struct {
        const char* line;
        quint16 port;
    } cases[] = {{"Arkivo3 port: 43121\n", 43121}, {"Arkivo3 port: 1", 1},
                 {"Arkivo3 port: 65535\n", 65535}, {"Arkivo3 port: 0\n", 0},
                 {"Arkivo3 port: 65536\n", 0},     {"Arkivo3 port: -1\n", 0},
                 {"Arkivo3 port: 12a\n", 0},       {"Arkivo3 port: \n", 0},
                 {"Arkivo3 port: 0000080\n", 0},   {"Arkivo3: listening on 127.0.0.1:9800\n", 0},
                 {"arkivo3 port: 9800\n", 0},      {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseBackupPortLine(QByteArray(c.line)), c.port) << c.line;
}

} // namespace
