/*
 * Accepts trace calls and discards them, though callers still evaluate the arguments.
 */
#include "RtpTrace.h"

void RtpTrace(const char*, ...) {}
