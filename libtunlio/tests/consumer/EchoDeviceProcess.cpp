/*
 * Runs a program as a child whose standard input and output are pipes. start() forks, reads one
 * line with two port numbers and keeps only the write end of the input pipe. stop() closes that
 * end, which the child sees as end of input, then reaps it; a failed start after the fork goes the
 * same way.
 */
#include "EchoDeviceProcess.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace consumer {

namespace {

constexpr int kStartMs = 10000;
constexpr int kStopMs = 10000;

// The first line the child writes, within the time limit; empty when none came.
std::string readLine(int fd, int ms) {
    std::string line;
    char c = 0;
    while (c != '\n') {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1 || read(fd, &c, 1) != 1)
            return {};
        line += c;
    }
    return line;
}

} // namespace

EchoDeviceProcess::~EchoDeviceProcess() {
    stop();
}

bool EchoDeviceProcess::start(const std::string& program, const std::string& gid) {
    int in[2];
    int out[2];
    if (pipe(in) != 0)
        return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    mPid = fork();
    if (mPid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), gid.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
        _exit(127);
    }
    // If the parent kept out[1] open, a child that died early would not show as end of file in
    // readLine.
    close(in[0]);
    close(out[1]);
    mInput = in[1];
    const std::string line = mPid > 0 ? readLine(out[0], kStartMs) : std::string();
    close(out[0]);
    unsigned search = 0;
    unsigned data = 0;
    if (sscanf(line.c_str(), "%u %u", &search, &data) != 2 || search == 0 || search > 65535 || data == 0 ||
        data > 65535) {
        stop();
        return false;
    }
    mSearchPort = uint16_t(search);
    mDataPort = uint16_t(data);
    return true;
}

int EchoDeviceProcess::stop() {
    if (mInput >= 0) {
        close(mInput);
        mInput = -1;
    }
    if (mPid <= 0)
        return -1;
    int status = 0;
    pid_t done = 0;
    // Checks every 10 ms, at most 1000 times; done stays 0 only while the child still runs.
    for (int waited = 0; waited < kStopMs && (done = waitpid(mPid, &status, WNOHANG)) == 0; waited += 10)
        usleep(10000);
    if (done == 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &status, 0);
    }
    mPid = -1;
    // A killed child gives -1, since done is still 0.
    return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

} // namespace consumer
