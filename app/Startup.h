#pragma once

namespace platform {
struct CrashInfo;
}

// The program's entry: translation, single-instance guard, title, DDNS settings, crash filter,
// UTF-8 codecs, style sheet, login, main window, event loop and restart on 773.
int VelmoMain(int argc, char* argv[]);

// Unhandled-crash filter: writes "Test.dmp" into the current folder and returns 1.
int WriteCrashDump(const platform::CrashInfo* info);
