#pragma once

namespace platform {
struct CrashInfo;
}

// The program's entry: the log file, the user files made private, translation, single-instance
// guard, title, DDNS settings, crash filter, UTF-8 codecs, style sheet, login, main window, event
// loop and restart on 773. echoLog: the log's messages also go to the standard error (the test
// client, whose tests read them).
int VelmoMain(int argc, char* argv[], bool echoLog = false);

// Unhandled-crash filter: writes "Test.dmp" into the current folder and returns 1.
int WriteCrashDump(const platform::CrashInfo* info);
