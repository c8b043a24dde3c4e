/*
 * Wraps open and lseek so that a failure is logged with its details before the caller sees it.
 */
#include "FileIO.h"

#include "vantor/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantor {

namespace fileio {
int openLogged(const char* filename, int flags, mode_t mode) {
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    const int fd = ::open(filename, flags | O_CLOEXEC, mode);
    if (fd < 0)
        __vantor_log_print(VANTOR_LOG_ERROR, nullptr, "Failed to open file '%s'. (%s)", filename, strerror(errno));
    return fd;
}

bool seekTo(int fd, int64_t position) {
    // The position belongs to the descriptor, so callers hold their lock until the following read
    // or write.
    if (::lseek(fd, off_t(position), SEEK_SET) != off_t(position)) {
        __vantor_log_print(VANTOR_LOG_ERROR, nullptr, "seek to %lld failed", (long long)position);
        return false;
    }
    return true;
}
} // namespace fileio

} // namespace vantor
