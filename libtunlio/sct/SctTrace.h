// Trace lines of the SCT layer: "function:line" on standard output at failure and progress points.
#pragma once

#include <stdio.h>

#define SCT_TRACE() (void)printf("%s:%d\n", __func__, __LINE__)
