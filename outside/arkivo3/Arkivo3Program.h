#pragma once

#include "BackupStandIn.h"

// The program's body, shared by the shipped Arkivo3.exe (which obeys every command) and the test
// build (which takes its behaviour from the environment): checks the arguments, reads the port from
// ../User/Config.ini and serves until the quit line. Returns the exit code.
int RunArkivo3(int argc, char** argv, const BackupStandIn::Behaviour& behaviour);
