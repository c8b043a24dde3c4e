#pragma once

#include <functional>

// SIGTERM (a desktop's logout or shutdown) and SIGINT end the program as its own close does: the
// handler only writes the signal's number into a pipe, and the program's event loop reads it and runs
// the end the program has set (the main window's close, logouts first). The log gets the line
// "Velmo3 ends on signal SIGTERM". An end that has not come within kEndBoundMs of the signal is cut
// short by the signal's default, as is a second signal. Once the program has ended its own way,
// RaiseReceived lets the signal end the process, so that the parent still sees how it ended.
class ExitSignals {
public:
    static constexpr int kEndBoundMs = 20000;

    // Catches the two signals; once per process, later calls do nothing. False when they cannot be
    // caught. A signal that comes before the event loop watches is kept until it does.
    static bool Install();
    // Watches for the signals on the calling thread's event loop (the application object must exist);
    // onSignal runs there once, at the first of them. Calling it again replaces the end to run.
    static void SetEnd(std::function<void()> onSignal);
    // At the program's own end: the signals have their default again and the bound's watch ends.
    static void Remove();
    // After Remove: when a signal ended the program, the process ends by it now; else nothing.
    static void RaiseReceived();
    // The signal received (0: none yet).
    static int Received();
    // The signal's name in the line ("SIGTERM"); "?" for any other.
    static const char* Name(int signal);
};
