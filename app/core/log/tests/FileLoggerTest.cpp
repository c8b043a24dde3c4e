/*
 * Checks the file logger by reading back what it wrote in temporary folders: threshold and
 * numbering, the change of file by size, write errors, the off and standard error modes, and the
 * CLogger singleton with its slots. The handler tests build a CFileLogHandler directly, while the
 * last one goes through CLogger and its fixed relative path.
 */
#include "CFileLogHandler.h"
#include "CLogger.h"

#include "FileSizeLimit.h"
#include "FixtureFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// The time stamp is fixed, but Format prints local time, so the tests match only the shape of the
// date and the exact milliseconds, 7.
LogRecord Record(int level, const std::string& message) {
    LogRecord r;
    r.level = level;
    r.loggerName = "test";
    r.message = message;
    r.sourceFile = "x.cpp";
    r.sourceLine = 12;
    r.seconds = 1700000000;
    r.milliseconds = 7;
    return r;
}

} // namespace

TEST(FileLoggerTest, ThresholdAndSequenceWithoutGaps) {
    QTemporaryDir dir;
    const std::string prefix = dir.filePath(QStringLiteral("a/b/Log")).toStdString();
    std::string file;
    {
        // The handler lives only in this block, so the file is closed before it is read.
        CFileLogHandler handler(LOG_INFO, prefix, 1 << 20, false, true);
        file = handler.CurrentFile();
        ASSERT_FALSE(file.empty());
        // With the threshold at INFO (5), CONFIG (4) and FINE (3) are dropped; the other three
        // take the numbers 0, 1 and 2.
        for (int level : {LOG_INFO, LOG_CONFIG, LOG_SEVERE, LOG_FINE, LOG_WARNING}) {
            LogRecord r = Record(level, "m");
            EXPECT_TRUE(handler.Handle(r));
        }
    }
    const QByteArray text = ReadAll(QString::fromStdString(file));
    EXPECT_EQ(text.count("Sequence: "), 3);
    for (const char* seq : {"Sequence: 0\n", "Sequence: 1\n", "Sequence: 2\n"})
        EXPECT_TRUE(text.contains(seq)) << seq;
    EXPECT_TRUE(text.contains("Level: SEVERE\n"));
    EXPECT_FALSE(text.contains("Level: CONFIG"));
    // Milliseconds follow the seconds' point without leading zeros.
    EXPECT_TRUE(QString::fromUtf8(text).contains(
        QRegularExpression(QStringLiteral("Time: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.7\\n"))));
    EXPECT_TRUE(text.contains("Source line: 12\nMessage: m\n\n"));
}

TEST(FileLoggerTest, RotatesBySizeAndKeepsNumbering) {
    QTemporaryDir dir;
    const std::string prefix = dir.filePath(QStringLiteral("Log")).toStdString();
    // The limit of 300 is passed by the second record: "first" takes 6 bytes with its line end,
    // the big one 401, so the file reaches 407 and Handle opens the next.
    CFileLogHandler handler(LOG_ALL, prefix, 300, false, false);
    const QString file = QString::fromStdString(handler.CurrentFile());
    LogRecord first = Record(LOG_INFO, "first");
    ASSERT_TRUE(handler.Handle(first));
    // Unlink the open file: the handler keeps writing to it until it reaches the size, then opens a
    // new file under a fresh name, which appears on disk again.
    ASSERT_TRUE(QFile::remove(file));
    LogRecord big = Record(LOG_INFO, std::string(400, 'b'));
    ASSERT_TRUE(handler.Handle(big));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(handler.CurrentFile())));
    LogRecord after = Record(LOG_INFO, "after");
    ASSERT_TRUE(handler.Handle(after));
    // The third record gets number 2, as the count belongs to the handler and not to the file.
    EXPECT_EQ(after.sequence, 2u);
    const QByteArray text = ReadAll(QString::fromStdString(handler.CurrentFile()));
    // The big record went whole into the removed file, so the new one holds only the last message.
    EXPECT_EQ(text, QByteArray("after\n"));
}

// A write error other than a full disk: one new file is tried, then the record is reported lost
// and the handler goes on without a file.
TEST(FileLoggerTest, WriteErrorsEndInAFailedRecord) {
    QTemporaryDir dir;
    CFileLogHandler handler(LOG_ALL, dir.filePath(QStringLiteral("Log")).toStdString(), 1 << 20, false, false);
    ASSERT_FALSE(handler.CurrentFile().empty());
    {
        FileSizeLimit nothingFits(0);
        LogRecord lost = Record(LOG_INFO, "lost");
        // Handle returns false only after the second file has failed as well.
        EXPECT_FALSE(handler.Handle(lost));
    }
    LogRecord later = Record(LOG_INFO, "later");
    // The limit is gone here, yet the handler opens no file again: its descriptor stays -1, and
    // Handle returns true before it reaches the buffer.
    EXPECT_TRUE(handler.Handle(later)); // dropped quietly, as without a file
}

TEST(FileLoggerTest, OffCreatesNothingAndStandardError) {
    QTemporaryDir dir;
    {
        // With LOG_OFF the constructor returns before MakeFolders, which is why "sub" must not
        // exist afterwards.
        CFileLogHandler off(LOG_OFF, dir.filePath(QStringLiteral("sub/Log")).toStdString(), 100, false, false);
        LogRecord r = Record(LOG_SEVERE, "x");
        EXPECT_TRUE(off.Handle(r));
        EXPECT_EQ(r.sequence, 0u);
        EXPECT_TRUE(off.CurrentFile().empty());
    }
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("sub"))).exists());
    // The prefix plays no part here, since the constructor returns as soon as it has chosen
    // standard error.
    CFileLogHandler err(LOG_ALL, "unused", 100, true, false);
    LogRecord r = Record(LOG_INFO, "to standard error");
    EXPECT_TRUE(err.Handle(r));
}

TEST(FileLoggerTest, LoggerCutsMessagesAndManagesSlots) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // Must come before GetInstance: the logger's constructor opens "./log/ClienetLog..." relative
    // to the current folder.
    QDir::setCurrent(dir.path());
    CLogger* logger = CLogger::GetInstance();
    const std::string longText(3000, 'q');
    EXPECT_TRUE(logger->Log(LOG_INFO, "f.cpp", 3, "%s", longText.c_str()));
    CLogHandler* own = logger->GetHandler(0);
    ASSERT_NE(own, nullptr);
    // Slots run from 0 to 127, so 128 is the first index outside.
    EXPECT_EQ(logger->GetHandler(128), nullptr);
    EXPECT_EQ(logger->AddHandler(own), 1); // already present
    EXPECT_EQ(logger->RemoveHandler(-1), nullptr);
    // Destroys the built-in handler and so closes its file before the folder is read.
    CLogger::ReleaseInstance();
    const QStringList files = QDir(dir.filePath(QStringLiteral("log"))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("ClienetLog_")));
    const QByteArray text = ReadAll(dir.filePath(QStringLiteral("log/")) + files[0]);
    // Of the 3000 characters 1023 remain, because the 1024-byte buffer also holds the terminating
    // zero.
    EXPECT_TRUE(text.contains("Message: " + QByteArray(1023, 'q') + "\n\n"));
    QDir::setCurrent(old);
}
