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

namespace {

// Recurses until the stack runs out, as a deeply nested document once did at sign-in.
volatile bool g_keepRecursing = true; // never cleared; keeps the compiler from seeing an endless loop

__attribute__((noinline)) int RecurseForever(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!g_keepRecursing)
        return frame[0];
    return RecurseForever(depth + 1) + frame[0];
}

} // namespace

// A crash after the client's filter is installed leaves "Test.dmp" in the current folder, also
// when the crash is a stack overflow.
TEST(WriteCrashDump, CrashWritesTestDmpInCurrentFolder) {
    const struct {
        const char* name;
        void (*crash)();
    } cases[] = {
        {"forced SIGSEGV", [] { raise(SIGSEGV); }},
        {"stack overflow", [] { RecurseForever(0); }},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.path().toLocal8Bit().constData()) != 0)
                _exit(2);
            platform::SetUnhandledExceptionFilter(WriteCrashDump);
            c.crash();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV) << c.name;

        QFile dump(QDir(dir.path()).filePath(QStringLiteral("Test.dmp")));
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray content = dump.readAll();
        EXPECT_TRUE(content.contains("signal: 11")) << c.name;
        EXPECT_TRUE(content.contains("backtrace:")) << c.name;
    }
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
