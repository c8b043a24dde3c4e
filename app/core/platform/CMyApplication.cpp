/*
 * Hands main's own argc, by reference, to the single-instance base.
 */
#include "CMyApplication.h"

CMyApplication::CMyApplication(int& argc, char** argv) : QtSingleApplication(argc, argv, true) {}
