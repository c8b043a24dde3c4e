// The user files made the owner's only, and the client's log file.
#include "PrivateFiles.h"
#include "ClientLog.h"
#include "IniFileUpdate.h"
#include "LogSubject.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace {

int Mode(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool Make(const QString& path, int mode, bool folder = false) {
    const bool made = folder ? QDir().mkpath(path) : QFile(path).open(QIODevice::WriteOnly);
    return made && chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

// Group's and others' access goes from ../User itself and from everything below it; what links
// point to keeps its own.
TEST(PrivateFiles, TightenUserTree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString user = dir.filePath(QStringLiteral("User"));
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    const struct {
        const char* path; // under dir
        int before;
        bool folder;
        int after;
    } cases[] = {
        {"User", 0755, true, 0700},
        {"User/Config.ini", 0644, false, 0600},
        {"User/Velmo3.log", 0666, false, 0600},
        {"User/admin", 0755, true, 0700},
        {"User/admin/data.xml", 0644, false, 0600},
        {"User/admin/Config.ini", 0600, false, 0600},
        {"User/admin/maps", 0775, true, 0700},
        {"User/admin/maps/plan.png", 0664, false, 0600},
        {"User/viewer", 0711, true, 0700},
        {"User/viewer/run.sh", 0755, false, 0700},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(Make(dir.filePath(QLatin1String(c.path)), c.before, c.folder)) << c.path;
    ASSERT_TRUE(Make(outside, 0644));
    ASSERT_TRUE(QFile::link(outside, user + QStringLiteral("/admin/link.txt")));

    PrivateFiles::TightenUserTree(user);
    for (const auto& c : cases)
        EXPECT_EQ(Mode(dir.filePath(QLatin1String(c.path))), c.after) << c.path;
    EXPECT_EQ(Mode(outside), 0644) << "a link is not followed";

    PrivateFiles::TightenUserTree(dir.filePath(QStringLiteral("absent"))); // nothing to do
}

// Once the file-creation mask is set, files and folders made in any way (Qt, the C library, SQLite
// through Qt) are the owner's only from their creation.
TEST(PrivateFiles, NewFilesAreTheOwnersOnly) {
    const mode_t before = ::umask(022);
    PrivateFiles::RestrictNewFiles();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Picture/sub"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile picture(folder + QStringLiteral("/one.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    FILE* recording = std::fopen(QFile::encodeName(folder + QStringLiteral("/two.h264")).constData(), "wb");
    ASSERT_NE(recording, nullptr);
    std::fclose(recording);
    ::umask(before);
    EXPECT_EQ(Mode(dir.filePath(QStringLiteral("Picture"))), 0700);
    EXPECT_EQ(Mode(folder), 0700);
    EXPECT_EQ(Mode(folder + QStringLiteral("/one.jpg")), 0600);
    EXPECT_EQ(Mode(folder + QStringLiteral("/two.h264")), 0600);
}

TEST(PrivateFiles, NewFolderAndSettingsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("User/newuser"));
    ASSERT_TRUE(PrivateFiles::MakeFolder(folder));
    EXPECT_EQ(Mode(folder), 0700);

    // A settings file written anew, and one rewritten that others could read before.
    const QString fresh = folder + QStringLiteral("/Config.ini");
    const QString old = dir.filePath(QStringLiteral("User/Config.ini"));
    ASSERT_TRUE(Make(old, 0644));
    for (const QString& path : {fresh, old}) {
        IniFileUpdate update(path);
        update.Settings().setValue(QStringLiteral("Login/PW"), QStringLiteral("enciphered"));
        ASSERT_TRUE(update.Commit()) << path.toStdString();
        EXPECT_EQ(Mode(path), 0600) << path.toStdString();
    }
}

// The audit lines go to the log and to the audit file beside it, which no other line enters: a
// flood of other lines that turns the log over many times leaves them in place.
TEST(ClientLog, AuditLinesSurviveAFloodOfOtherLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("User/Velmo3.log"));
    EXPECT_EQ(ClientLog::AuditPath(path), dir.filePath(QStringLiteral("User/Velmo3.audit.log")));
    ASSERT_TRUE(ClientLog::Install(path, false, 4096));
    qCInfo(AuditLog).noquote() << "signed in: admin";
    qInfo() << "an ordinary line";
    for (int i = 0; i < 2000; ++i)
        qInfo("DeviceMsgCallback nChannel:0 status:%d", i % 2);
    qCInfo(AuditLog).noquote() << "console locked by admin";
    ClientLog::Uninstall();
    QFile audit(ClientLog::AuditPath(path));
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(audit.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" info signed in: admin"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" info console locked by admin"))) << lines[1].toStdString();
    EXPECT_EQ(Mode(ClientLog::AuditPath(path)), 0600);
    // The log itself turned over and holds the last audit line among the others.
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(" info console locked by admin"));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".2")));
}

// A line written under a LogSubject names it first, on that thread only and while the subject
// lives (the innermost of two); an adapter's line written within a login names the device so.
TEST(ClientLog, LinesOfAThreadNameItsSubject) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("User/Velmo3.log"));
    ASSERT_TRUE(ClientLog::Install(path, false, 1 << 20));
    {
        const LogSubject login(QStringLiteral("login of Gate (id 2)"));
        qWarning("device 127.0.0.1:9101 reported channels 2147483647");
        {
            const LogSubject inner(QStringLiteral("inner"));
            qInfo("nested");
        }
        std::thread other([] { qInfo("another thread"); });
        other.join();
        qInfo("again");
    }
    qInfo("after");
    ClientLog::Uninstall();
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.section(QLatin1Char(' '), 3); // after the time stamp and the level
    EXPECT_EQ(lines, (QStringList{QStringLiteral("login of Gate (id 2): device 127.0.0.1:9101 reported channels 2147483647"),
                                  QStringLiteral("inner: nested"), QStringLiteral("another thread"),
                                  QStringLiteral("login of Gate (id 2): again"), QStringLiteral("after")}))
        << lines.join(QLatin1Char('|')).toStdString();
}

// Lines with a time stamp and a level, one per message (debug messages only when asked for); the file is
// private and turns over at its limit, keeping two earlier files.
TEST(ClientLog, LinesAndRotation) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("User/Velmo3.log"));
    ASSERT_TRUE(ClientLog::Install(path, false, 4096));
    qDebug("not written at the default level");
    ClientLog::Uninstall();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().isEmpty()) << "a debug line at the default level";
    }
    qputenv("VELMO_LOG_DEBUG", "1");
    ASSERT_TRUE(ClientLog::Install(path, false, 4096));
    qunsetenv("VELMO_LOG_DEBUG");
    qInfo() << "signed in:"
            << "admin";
    qWarning("device %d lost", 2);
    qDebug() << "two\nlines";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        for (const QString& line : lines)
            EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" info signed in: admin"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" warning device 2 lost"))) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" debug two lines"))) << lines[2].toStdString();
    }
    EXPECT_EQ(Mode(path), 0600);

    for (int i = 0; i < 500; ++i)
        qDebug("filler line %d of a long run", i);
    ClientLog::Uninstall();
    qDebug("after the log ended"); // goes nowhere near the file
    const QStringList files = QDir(dir.filePath(QStringLiteral("User"))).entryList(QDir::Files);
    EXPECT_EQ(files, (QStringList{"Velmo3.log", "Velmo3.log.1", "Velmo3.log.2"}));
    qint64 total = 0;
    for (const QString& f : files) {
        total += QFileInfo(dir.filePath(QStringLiteral("User/") + f)).size();
        EXPECT_EQ(Mode(dir.filePath(QStringLiteral("User/") + f)), 0600) << f.toStdString();
    }
    EXPECT_LE(total, 3 * 4096 + 400);
    QFile last(path);
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    const QByteArray text = last.readAll();
    EXPECT_TRUE(text.contains("filler line 499 of a long run"));
    EXPECT_FALSE(text.contains("after the log ended"));
}
