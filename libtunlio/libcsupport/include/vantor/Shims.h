// Formatted allocation and scatter/gather I/O over a file descriptor. They carry C library names,
// so they live in namespace vantor and are not exported: a global definition would replace the
// C library's functions for the whole process.
#pragma once

#include <stdarg.h>
#include <stdint.h>

namespace vantor {

struct iovec {
    void* iov_base;
    int32_t iov_len;
};

// Allocates the formatted text with malloc into *result; returns its length, or -1 (then
// *result is null when the allocation failed). The caller frees the text with free().
int vasprintf(char** result, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// Transfer every vector completely, in order; vectors of length 0 or less are skipped.
// End of file ends the call with the total so far; a failure too, or -1 when nothing moved.
int readv(int fd, const iovec* vecs, int count);
int writev(int fd, const iovec* vecs, int count);

} // namespace vantor
