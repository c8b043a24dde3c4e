/*
 * Formats diagnostic lines, lets LikeLines decide which are written, and passes those to the
 * host's callback. Write takes a new line, Release flushes what is still held for a source, and
 * both end in Deliver. The sink and the LikeLines table are function-local statics, built on first
 * use and shared by the process.
 */
#include "RtspLog.h"

#include "LikeLines.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace RtspLog {

namespace {

struct Sink {
    std::mutex lock;
    RtspLogCallback callback = nullptr;
    intptr_t user = 0;
    std::atomic<bool> set{false}; // read first, so that an unset sink costs a load
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

LikeLines& Lines() {
    static LikeLines lines;
    return lines;
}

void Deliver(const std::string& line, int held) {
    Sink& sink = TheSink();
    RtspLogCallback callback;
    intptr_t user;
    {
        // The callback is copied under the lock and called after its release, so it may call
        // SetCallback without deadlock; a copy already taken can still run after SetCallback
        // returns.
        std::lock_guard<std::mutex> guard(sink.lock);
        callback = sink.callback;
        user = sink.user;
    }
    if (!callback)
        return;
    if (held > 0)
        callback((line + " (" + std::to_string(held) + " like lines held back)").c_str(), user);
    else
        callback(line.c_str(), user);
}

} // namespace

void SetCallback(RtspLogCallback callback, intptr_t user) {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    sink.callback = callback;
    sink.user = user;
    sink.set = callback != nullptr;
}

void Write(const void* source, const char* format, ...) {
    if (!TheSink().set.load(std::memory_order_relaxed))
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters plus the terminator.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = '\0';
    int held = 0;
    if (Lines().Admit(reinterpret_cast<uintptr_t>(source), format, LikeLines::NowMs(), text, &held))
        Deliver(text, held);
}

void Release(const void* source) {
    for (const auto& [line, held] : Lines().Release(reinterpret_cast<uintptr_t>(source)))
        Deliver(line, held);
}

} // namespace RtspLog
