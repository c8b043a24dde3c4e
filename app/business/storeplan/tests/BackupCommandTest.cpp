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
    const Case cases[] = {{nullptr, 9800}, {"12345", 12345}, {"1", 1},      {"65535", 65535}, {"0", 9800},
                          {"65536", 9800}, {"-5", 9800},     {"abc", 9800}, {"", 9800},       {"80x", 9800}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("Config.ini"));
        QFile::remove(file);
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Basic/Language"), QStringLiteral("English"));
            if (c.value)
                settings.setValue(QStringLiteral("Backup/Port"), QString::fromLatin1(c.value));
        }
        EXPECT_EQ(ReadBackupPort(file), c.port) << (c.value ? c.value : "(none)");
    }
    EXPECT_EQ(ReadBackupPort(dir.filePath(QStringLiteral("absent.ini"))), 9800);
}

} // namespace
