#ifndef RTSPLOG_H
#define RTSPLOG_H

#include "RtspClientApi.h"

// The library's diagnostics: a line per event (refused or malformed input, a session part that
// ends), handed to the host's log callback (RtspClient_SetLogCallback); without one nothing is
// written, and nothing is printed. A line like the last one of the same kind (its format) from the
// same source (a depacketiser, a connection, ...) within a minute is held back and counted; the
// next one written, or the source's end, tells how many.
namespace RtspLog {

void SetCallback(RtspLogCallback callback, intptr_t user);
// Writes the line of source (null: the library as a whole) unless a like one was written within
// the minute.
void Write(const void* source, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The source ends: what it still holds back is written with its count.
void Release(const void* source);

} // namespace RtspLog

#endif
