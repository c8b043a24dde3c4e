#pragma once

namespace platform {
struct CrashInfo;
}

#include <functional>

// The program's entry: the log file, the user files made private, translation, single-instance
// guard, title, DDNS settings, crash filter, UTF-8 codecs, style sheet, login, main window, event
// loop and restart on 773. echoLog: the log's messages also go to the standard error (the test
// client, whose tests read them). The restart on 773 is launched only once the main window is gone
// (its recordings, devices and workers ended) and the log is closed; restarted then runs, while this
// instance still holds the single-instance guard (the test client lingers there as a slow end would).
int VelmoMain(int argc, char* argv[], bool echoLog = false, const std::function<void()>& restarted = nullptr);

// Unhandled-crash filter: writes "Test.dmp" into the current folder and returns 1.
int WriteCrashDump(const platform::CrashInfo* info);
