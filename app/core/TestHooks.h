#pragma once

// Small seams that let the whole-program tests drive the client from outside. Each is inert
// unless its environment variable is set:
//  VELMO_START_LOG      file to which every start ("start <args>") and end ("exit <code>") is appended
//  VELMO_TEST_EXIT_CODES comma-separated exit codes; each main window that opens takes the first
//                        one, quits the event loop with it, and leaves the rest to a restarted copy
namespace TestHooks {

void LogStart(int argc, char* argv[]);
void LogExit(int code);

// Takes the next scripted exit code; false when none is scripted.
bool TakeExitCode(int* code);

} // namespace TestHooks
