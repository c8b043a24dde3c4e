#pragma once

// The log's last line when the program is ended by SIGTERM or SIGINT: "Velmo3 ends on signal SIGTERM".
// The line is written by a thread of its own (a signal handler may write no log line); the program then
// ends as the signal's default has it, as it did without the line. A second signal while the line is
// written ends the program at once.
class ExitSignalLog {
public:
    // Catches the two signals; once per process, later calls do nothing. False when they cannot be caught.
    static bool Install();
    // At the program's own end: the signals have their default again and the thread ends (joined).
    static void Remove();
    // The signal's name in the line ("SIGTERM"); a number for any other.
    static const char* Name(int signal);
};
