/*
 * Formats text into memory of exactly the needed size, and moves vectors through a descriptor with
 * one shared loop, to which readv and writev each give their own system call.
 */
#include "vantor/Shims.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vantor {

int vasprintf(char** result, const char* format, va_list args) {
    va_list measure;
    // The measuring pass uses up its va_list, so it works on a copy and args is still fresh for
    // the second pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return -1;
    *result = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!*result)
        return -1;
    std::vsnprintf(*result, size_t(length) + 1, format, args);
    (*result)[length] = '\0';
    return length;
}

namespace {

template <typename Transfer> int transferAll(const iovec* vecs, int count, Transfer transfer) {
    int total = 0;
    for (int i = 0; i < count; ++i) {
        char* base = static_cast<char*>(vecs[i].iov_base);
        int32_t left = vecs[i].iov_len;
        while (left > 0) {
            const ssize_t n = transfer(base, size_t(left));
            // An interrupted call moved nothing, so the same piece is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                return total;
            if (n < 0)
                return total > 0 ? total : -1;
            // A short transfer, common on pipes, resumes at the first byte not yet moved.
            base += n;
            left -= int32_t(n);
            total += int(n);
        }
    }
    return total;
}

} // namespace

int readv(int fd, const iovec* vecs, int count) {
    return transferAll(vecs, count, [fd](char* p, size_t n) { return ::read(fd, p, n); });
}

int writev(int fd, const iovec* vecs, int count) {
    return transferAll(vecs, count, [fd](char* p, size_t n) { return ::write(fd, p, n); });
}

} // namespace vantor
