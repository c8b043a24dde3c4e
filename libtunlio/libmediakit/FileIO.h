// Opening and seeking of the file-backed sources and writers, with their log lines.
#pragma once

#include <stdint.h>
#include <sys/types.h>

namespace vantor {
namespace fileio {

// The descriptor, or -1 after logging "Failed to open file '<name>'. (<reason>)".
int openLogged(const char* filename, int flags, mode_t mode = 0);
// Seeks from the start of the file; false after logging "seek to <position> failed".
bool seekTo(int fd, int64_t position);

} // namespace fileio
} // namespace vantor
