#pragma once

#include "QtSingleApplication.h"

// The exit code with which the main window asks for the program to be started again.
constexpr int kRestartExitCode = 773;

// The client's application object: the single-instance application with the GUI enabled and the
// default instance identity (the program file's full path, per user).
class CMyApplication : public QtSingleApplication {
    Q_OBJECT
public:
    CMyApplication(int& argc, char** argv);
};
