/*
 * Turns SIGTERM and SIGINT into a normal call on the event loop. The handler writes the signal's
 * number into a pipe; a notifier on its read end runs ReadSignals, which records the first signal,
 * starts the watch thread and queues the end function. The watch ends the process by the signal
 * unless Remove stops it in time. The order of calls is Install, SetEnd once the application
 * object exists, Remove, then RaiseReceived.
 */
#include "ExitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// Read end, then write end; -1 means no pipe, which SetEnd and Remove check.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};

// Lives on the thread that set the end; deleted with the application object at the latest.
QSocketNotifier* g_notifier = nullptr;
std::function<void()> g_end;

// The watch of the bound: started by the first signal, ended by Remove.
std::mutex g_watchMutex;
std::condition_variable g_watchWake;
bool g_ended = false;
std::thread g_watch;

// Only calls allowed in a signal handler are made here. errno is put back because the signal may
// interrupt code about to read it.
void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void WatchTheBound(int signal) {
    std::unique_lock<std::mutex> lock(g_watchMutex);
    // The predicate also covers an end set before the wait began, and wakeups without cause.
    if (g_watchWake.wait_for(lock, std::chrono::milliseconds(ExitSignals::kEndBoundMs), [] { return g_ended; }))
        return;
    qWarning("Velmo3 did not end within %d s of signal %s: it ends by the signal now", ExitSignals::kEndBoundMs / 1000,
             ExitSignals::Name(signal));
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void ReadSignals() {
    unsigned char number = 0;
    int first = 0;
    // Empties the pipe and keeps the oldest number; the read end does not block, so the loop stops
    // when nothing is left.
    while (::read(g_pipe[0], &number, 1) == 1)
        first = first ? first : number;
    if (first == 0 || g_received.load() != 0)
        return;
    g_received = first;
    qInfo("Velmo3 ends on signal %s", ExitSignals::Name(first));
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        // After Remove no thread may start: nobody would join it, and destroying a joinable
        // std::thread terminates the program.
        if (!g_ended && !g_watch.joinable())
            g_watch = std::thread(&WatchTheBound, first);
    }
    // The end runs from the event loop, not inside the notifier's own call.
    if (g_end)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
            // Checked again, as Remove may have cleared it since the call was queued.
            if (g_end)
                g_end();
        }, Qt::QueuedConnection);
}

} // namespace

const char* ExitSignals::Name(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "?";
    }
}

bool ExitSignals::Install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        // The handler goes with the first signal: a second one ends the program by its default.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        installed = true;
        for (const int signal : kSignals)
            installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    });
    return installed;
}

void ExitSignals::SetEnd(std::function<void()> onSignal) {
    g_end = std::move(onSignal);
    QCoreApplication* app = QCoreApplication::instance();
    if (g_notifier || g_pipe[0] < 0 || !app)
        return;
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    // The application object may delete the notifier first; the null pointer keeps Remove from
    // deleting it again.
    QObject::connect(g_notifier, &QObject::destroyed, [] { g_notifier = nullptr; });
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { ReadSignals(); });
    // A signal that came before the loop watched is read as soon as it runs.
    QMetaObject::invokeMethod(app, [] { ReadSignals(); }, Qt::QueuedConnection);
}

void ExitSignals::Remove() {
    if (g_pipe[0] >= 0)
        for (const int signal : kSignals)
            std::signal(signal, SIG_DFL);
    delete g_notifier;
    g_end = nullptr;
    std::thread watch;
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        g_ended = true;
        // Moved out under the lock but joined after it: the watch needs the mutex to wake, so
        // joining while holding it would deadlock.
        watch = std::move(g_watch);
    }
    g_watchWake.notify_all();
    if (watch.joinable())
        watch.join();
}

int ExitSignals::Received() {
    return g_received.load();
}

void ExitSignals::RaiseReceived() {
    const int signal = g_received.load();
    if (signal == 0)
        return;
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}
