#pragma once

#include <QString>

namespace platform {
struct CrashInfo;
}

// The program's entry: translation, single-instance guard, title, DDNS settings, crash filter,
// UTF-8 codecs, style sheet, login, main window, event loop and restart on 773.
int VelmoMain(int argc, char* argv[]);

// The program folder: the program path cut before its last separator; a path without one stays whole.
QString ProgramFolder(const QString& programPath);

// Unhandled-crash filter: writes "Test.dmp" into the current folder and returns 1.
int WriteCrashDump(const platform::CrashInfo* info);
