#include "CrashDump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_dumpPath;
int g_filterCalls = 0;

int writeDumpFilter(const platform::CrashInfo* info) {
    ++g_filterCalls;
    platform::WriteMiniDump(g_dumpPath.c_str(), info);
    return 1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs body in a child process and returns its wait status.
template <typename F> int runInChild(F body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Recurses until the stack runs out; the frame's buffer keeps the compiler from folding it away.
volatile bool g_keepRecursing = true; // never cleared; keeps the compiler from seeing an endless loop

__attribute__((noinline)) int recurseForever(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!g_keepRecursing)
        return frame[0];
    return recurseForever(depth + 1) + frame[0];
}

} // namespace

// A crash signal, and a stack overflow (the handler runs on a stack of its own), each write the
// dump and end the process by the signal.
TEST(CrashDump, CrashWritesDumpAndEndsBySignal) {
    const struct {
        const char* name;
        void (*crash)();
    } cases[] = {
        {"SIGSEGV", [] { raise(SIGSEGV); }},
        {"stack overflow", [] { recurseForever(0); }},
    };
    for (const auto& c : cases) {
        char tmpl[] = "/tmp/velmo-crash-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_dumpPath = std::string(tmpl) + "/Test.dmp";

        int status = runInChild([&c] {
            platform::SetUnhandledExceptionFilter(writeDumpFilter);
            c.crash();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV) << c.name;

        std::string dump = readFile(g_dumpPath);
        EXPECT_NE(dump.find("signal: 11"), std::string::npos) << c.name << dump;
        EXPECT_NE(dump.find("backtrace:"), std::string::npos) << c.name;
        std::remove(g_dumpPath.c_str());
        rmdir(tmpl);
    }
}

TEST(CrashDump, RemovedFilterWritesNothing) {
    char tmpl[] = "/tmp/velmo-crash-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_dumpPath = std::string(tmpl) + "/Test.dmp";

    int status = runInChild([] {
        platform::SetUnhandledExceptionFilter(writeDumpFilter);
        platform::SetUnhandledExceptionFilter(nullptr);
        raise(SIGABRT);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(access(g_dumpPath.c_str(), F_OK), -1);
    rmdir(tmpl);
}

TEST(CrashDump, UnwritablePathFails) {
    platform::CrashInfo info{SIGSEGV, nullptr, 1, nullptr};
    EXPECT_FALSE(platform::WriteMiniDump("/nonexistent-dir/Test.dmp", &info));
}
