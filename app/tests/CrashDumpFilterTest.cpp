#include "AppPaths.h"
#include "CrashDump.h"
#include "Startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// A crash after the client's filter is installed leaves "Test.dmp" in the current folder.
TEST(WriteCrashDump, ForcedCrashWritesTestDmpInCurrentFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().toLocal8Bit().constData()) != 0)
            _exit(2);
        platform::SetUnhandledExceptionFilter(WriteCrashDump);
        raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    QFile dump(QDir(dir.path()).filePath(QStringLiteral("Test.dmp")));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray content = dump.readAll();
    EXPECT_TRUE(content.contains("signal: 11"));
    EXPECT_TRUE(content.contains("backtrace:"));
}

// The program folder is the running file's real folder, not a path from the command line.
TEST(ProgramFolder, IsTheRealFolderOfTheProgramFile) {
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
    EXPECT_EQ(AppPaths::ProgramFolder(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    QDir::setCurrent(current);
    AppPaths::SetProgramFolder(QStringLiteral("/opt/velmo/bin"));
    EXPECT_EQ(AppPaths::ProgramFolder(), QStringLiteral("/opt/velmo/bin"));
    AppPaths::SetProgramFolder(QString());
}
