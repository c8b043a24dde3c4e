#include "CrashDump.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<CrashFilter> g_filter{nullptr};
std::atomic<bool> g_inCrash{false};
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// A thread whose stack has overflowed cannot run a handler on that stack: the handler runs on a
// stack of its own, big enough for the dump writer and the unwinder.
constexpr size_t kCrashStackBytes = 256 * 1024;
alignas(16) char g_crashStack[kCrashStackBytes];

void useCrashStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // the thread already has one
    stack_t stack{};
    stack.ss_sp = g_crashStack;
    stack.ss_size = sizeof g_crashStack;
    sigaltstack(&stack, nullptr);
}

void writeText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Formats an unsigned number without touching the heap.
void writeNumber(int fd, unsigned long long value, int base) {
    char buf[32];
    int pos = sizeof(buf) - 1;
    buf[pos] = '\0';
    do {
        buf[--pos] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    } while (value != 0 && pos > 0);
    writeText(fd, buf + pos);
}

void onCrashSignal(int sig, siginfo_t* si, void* context) {
    // A second crash while the filter runs must not recurse.
    if (!g_inCrash.exchange(true)) {
        CrashFilter filter = g_filter.load();
        if (filter) {
            CrashInfo info{sig, si ? si->si_addr : nullptr, static_cast<long>(::syscall(SYS_gettid)), context};
            filter(&info);
        }
    }
    // Hand the signal back to its default action so the process ends as it would have.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

} // namespace

void SetUnhandledExceptionFilter(CrashFilter filter) {
    // backtrace() loads its unwinder on first use; do that now, outside any signal handler.
    void* warm[1];
    backtrace(warm, 1);

    g_filter.store(filter);
    if (filter)
        useCrashStack();
    for (int sig : kSignals) {
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        if (filter) {
            sa.sa_sigaction = onCrashSignal;
            sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
        } else {
            sa.sa_handler = SIG_DFL;
        }
        sigaction(sig, &sa, nullptr);
    }
}

bool WriteMiniDump(const char* path, const CrashInfo* info) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    writeText(fd, "Velmo crash dump\nsignal: ");
    writeNumber(fd, info ? static_cast<unsigned>(info->signalNumber) : 0u, 10);
    writeText(fd, "\nfault address: 0x");
    writeNumber(fd, info ? reinterpret_cast<unsigned long long>(info->faultAddress) : 0ull, 16);
    writeText(fd, "\nprocess: ");
    writeNumber(fd, static_cast<unsigned long long>(::getpid()), 10);
    writeText(fd, "\nthread: ");
    writeNumber(fd, info ? static_cast<unsigned long long>(info->threadId) : 0ull, 10);
    writeText(fd, "\nbacktrace:\n");
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    return true;
}

} // namespace platform
