// The log sink of libtunlio: one line "[tag] text" per call, priorities 6 and 7 on the
// standard error stream and all others on the standard output stream, nothing filtered.
#pragma once

#include "vantor/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum vantor_LogPriority {
    VANTOR_LOG_UNKNOWN = 0,
    VANTOR_LOG_DEFAULT = 1,
    VANTOR_LOG_VERBOSE = 2,
    VANTOR_LOG_DEBUG = 3,
    VANTOR_LOG_INFO = 4,
    VANTOR_LOG_WARN = 5,
    VANTOR_LOG_ERROR = 6,
    VANTOR_LOG_FATAL = 7,
    VANTOR_LOG_SILENT = 8,
} vantor_LogPriority;

// Writes "[tag] text\n"; a null tag prints as the empty string. Returns what the stream write returns.
VANTOR_EXPORT int __vantor_log_write(int prio, const char* tag, const char* text);

// Formats into 1024 bytes (longer output is cut to 1023 characters) and writes it as one line.
VANTOR_EXPORT int __vantor_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Reports a failed check at VANTOR_LOG_FATAL and returns: the caller goes on.
// The text is fmt when given, else "Assertion failed: <cond>", else "Unspecified assertion failed".
VANTOR_EXPORT int __vantor_log_assert(const char* cond, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

// Per-file tag: define LOG_TAG before including this header.
#ifndef LOG_TAG
#define LOG_TAG NULL
#endif

#define VLOG_PRI(prio, tag, ...) __vantor_log_print(prio, tag, __VA_ARGS__)
#define VLOGV(...) ((void)VLOG_PRI(VANTOR_LOG_VERBOSE, LOG_TAG, __VA_ARGS__))
#define VLOGD(...) ((void)VLOG_PRI(VANTOR_LOG_DEBUG, LOG_TAG, __VA_ARGS__))
#define VLOGI(...) ((void)VLOG_PRI(VANTOR_LOG_INFO, LOG_TAG, __VA_ARGS__))
#define VLOGW(...) ((void)VLOG_PRI(VANTOR_LOG_WARN, LOG_TAG, __VA_ARGS__))
#define VLOGE(...) ((void)VLOG_PRI(VANTOR_LOG_ERROR, LOG_TAG, __VA_ARGS__))
