/*
 * Sends each message to a standard stream as one line. Print and assert build their text in a
 * stack buffer and hand it to __vantor_log_write, which chooses the stream, replaces null strings
 * with empty ones and flushes.
 */
#include "vantor/log.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr int kLogBufferSize = 1024;

// Formats into a buffer of kLogBufferSize bytes; longer text is cut, a null format gives "".
void formatInto(char* buf, const char* fmt, va_list ap) {
    buf[0] = '\0';
    if (fmt && std::vsnprintf(buf, kLogBufferSize, fmt, ap) < 0)
        buf[0] = '\0';
}
} // namespace

extern "C" int __vantor_log_write(int prio, const char* tag, const char* text) {
    FILE* stream = (prio == VANTOR_LOG_ERROR || prio == VANTOR_LOG_FATAL) ? stderr : stdout;
    const int written = std::fprintf(stream, "[%s] %s\n", tag ? tag : "", text ? text : "");
    // Standard output may be buffered, so without the flush a line could be lost if the process
    // ended abruptly.
    std::fflush(stream);
    return written;
}

extern "C" int __vantor_log_print(int prio, const char* tag, const char* fmt, ...) {
    char buf[kLogBufferSize];
    va_list ap;
    va_start(ap, fmt);
    formatInto(buf, fmt, ap);
    va_end(ap);
    return __vantor_log_write(prio, tag, buf);
}

extern "C" int __vantor_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    char buf[kLogBufferSize];
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        formatInto(buf, fmt, ap);
        va_end(ap);
    } else if (cond) {
        // The buffer size bounds this text too: a long condition is cut so that the line has at
        // most 1023 characters of it and its prefix.
        std::snprintf(buf, sizeof buf, "Assertion failed: %s", cond);
    } else {
        std::snprintf(buf, sizeof buf, "Unspecified assertion failed");
    }
    return __vantor_log_write(VANTOR_LOG_FATAL, tag, buf);
}
