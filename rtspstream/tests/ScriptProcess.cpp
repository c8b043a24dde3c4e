/*
 * Runs a helper script as a child process and learns its port from the text it prints to a pipe;
 * also provides temporary folders and reads back request logs. Starting leaves the process id and
 * pipe end in the object even when no port arrives, and stopping, which the destructor also does,
 * releases both.
 */
#include "ScriptProcess.h"

#include "TestTime.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

ScriptProcess::~ScriptProcess() {
    Stop();
}

bool ScriptProcess::Start(const std::vector<std::string>& args, int timeoutMs) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of executed programs; the copy made by dup2 lacks the
    // flag, so the script's stdout survives execv.
    if (args.empty() || pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The helper ends with the test, even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect would send no signal, so a changed parent id
        // ends the child here.
        if (getppid() != parent)
            _exit(1);
        dup2(fds[1], 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent's write end must go, or read would not report end of file when the script exits.
    close(fds[1]);
    m_stdout = fds[0];
    if (m_pid < 0)
        return false;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(velmotest::ScaledMs(timeoutMs));
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{m_stdout, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop check the deadline while the script is silent.
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(m_stdout, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        text.append(buffer, static_cast<size_t>(n));
        const size_t at = text.find("PORT ");
        // The number may arrive in pieces, such as "PORT 85" and then "54\n", so it is parsed only
        // once its newline is there.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            m_port = atoi(text.c_str() + at + 5);
            return m_port > 0;
        }
    }
    return false;
}

void ScriptProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Reaps the child so that no zombie stays; the id of -1 then makes a repeated Stop skip
        // this block.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_stdout >= 0) {
        close(m_stdout);
        m_stdout = -1;
    }
}

TempDir::TempDir() {
    char pattern[] = "/tmp/rtsptest.XXXXXX";
    const char* made = mkdtemp(pattern);
    m_path = made ? made : "/tmp";
}

TempDir::~TempDir() {
    // When mkdtemp failed the path is plain "/tmp", which this prefix check keeps from being
    // deleted.
    if (m_path.rfind("/tmp/rtsptest.", 0) == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> LoggedRequests(const std::string& logPath) {
    const std::string text = ReadFile(logPath);
    std::vector<std::string> requests;
    size_t start = 0;
    for (;;) {
        // A request counts once its "#END " marker is written; an unfinished one at the end of the
        // log is left out.
        const size_t end = text.find("#END ", start);
        if (end == std::string::npos)
            break;
        requests.push_back(text.substr(start, end - start));
        const size_t next = text.find('\n', end);
        if (next == std::string::npos)
            break;
        start = next + 1;
    }
    return requests;
}
