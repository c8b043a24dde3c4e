#pragma once
// Process-wide crash filter and dump writer.
//
// A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) calls the installed filter once on the
// crashing thread; the filter usually writes a dump with WriteMiniDump. Afterwards the default
// action of the signal ends the process, so the exit status still tells what happened.

namespace platform {

struct CrashInfo {
    int signalNumber;   // the signal that ended the process
    void* faultAddress; // the address that faulted, when the signal has one
    long threadId;      // kernel id of the crashing thread
    void* context;      // the machine context handed to the signal handler (ucontext_t*)
};

// Returns 1 to end the process (the only meaning the callers use).
using CrashFilter = int (*)(const CrashInfo* info);

// Installs the filter for every crash signal; a null filter removes it. The calling thread gets a
// separate signal stack, so that a stack overflow on it is caught and dumped too.
void SetUnhandledExceptionFilter(CrashFilter filter);

// Writes a plain-text dump: signal, fault address, process and thread ids, then a backtrace of
// the calling thread. Async-signal-safe apart from the first call into the unwinder, which is
// primed by SetUnhandledExceptionFilter. Creates or truncates the file; false when it cannot.
bool WriteMiniDump(const char* path, const CrashInfo* info);

} // namespace platform
