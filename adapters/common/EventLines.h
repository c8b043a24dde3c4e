#pragma once

// The debug lines that a device's events and packets make an adapter write: a line of one source (a
// login, a stream) like the last one of the same kind is held back for a minute and counted
// (LikeLines), so that a device flooding events or bad packets cannot flood the client's log. The
// first line after the minute carries "(N like lines held back)"; what a source still holds back is
// written when the source goes. A kind is a fixed name per line format, never a value the device
// sent, so that a device cannot make a new kind of each event.

#include "LikeLines.h"

#include <cstdint>
#include <string>

class EventLines {
public:
    // Writes line (a debug line) unless a like one (of kind) of source was written within the minute.
    void Write(uint64_t source, const char* kind, const std::string& line);
    // Writes what source still holds back, with its count (its login or stream ends).
    void Release(uint64_t source);

    // The lines of the adapter library.
    static EventLines& OfLibrary();

private:
    LikeLines m_lines;
};
