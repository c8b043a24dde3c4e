/*
 * Moves the logging out of the signal handler through a pipe: OnSignal writes the signal's number
 * as one byte, and the waiting thread reads it, logs the line and raises the signal again with its
 * default action. Remove sends the byte 0 down the same pipe to end the thread.
 */
#include "ExitSignalLog.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
int g_pipe[2] = {-1, -1};
std::thread g_waiter;
std::mutex g_waiterMutex;

void OnSignal(int signal) {
    // The handler may interrupt code that is about to read errno, so write must not change it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void WaitForSignal() {
    unsigned char number = 0;
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], &number, 1);
        if (n == 1 && number == 0) // the program's own end
            return;
        if (n == 1)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
    qInfo("Velmo3 ends on signal %s", ExitSignalLog::Name(number));
    std::signal(number, SIG_DFL);
    ::raise(number);
}

} // namespace

const char* ExitSignalLog::Name(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "?";
    }
}

bool ExitSignalLog::Install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        // The pipe must exist before the handlers do, since OnSignal writes to it. A signal caught
        // before the thread starts waits there as a byte.
        if (::pipe2(g_pipe, O_CLOEXEC) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        // The handler goes with the first signal: a second one ends the program by its default.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        installed = true;
        // sigaction stands first in the condition, so the second signal is set even when the first
        // failed.
        for (const int signal : kSignals)
            installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
        std::lock_guard<std::mutex> lock(g_waiterMutex);
        g_waiter = std::thread(&WaitForSignal);
    });
    return installed;
}

void ExitSignalLog::Remove() {
    std::lock_guard<std::mutex> lock(g_waiterMutex);
    // Makes a second call, or one without Install, do nothing. After Install this method must run
    // before a normal exit, because destroying a joinable std::thread calls std::terminate.
    if (!g_waiter.joinable())
        return;
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    const unsigned char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &stop, 1);
    g_waiter.join();
}
