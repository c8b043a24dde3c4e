#pragma once

#include <cstdarg>
#include <cstdint>

namespace velmoplay {

// FFmpeg's own messages go to the process's Qt message handler (the client's log file) at warning level
// and above, as "VelmoPlay: FFmpeg: <stream>: <codec>: <message>" lines, where the stream is the name the
// port's opener gave it (the device and channel) and is left out when it has none. A damaged stream makes
// FFmpeg complain about every frame: a message of one decoder like the last one it wrote (made from the same
// format) is held back for a minute, and the first one after that minute tells how many were held back
// ("... (12 like lines held back)"); what a decoder still holds back when it goes is told then
// (LikeLines, the decoder being the source).
class FfmpegLog {
public:
    // Routes FFmpeg's log; once per process, later calls do nothing.
    static void Install();
    // FFmpeg's log callback (av_log_set_callback).
    static void Forward(void* object, int level, const char* format, va_list args);
    // The lines a decoder still holds back, told when the decoder goes (or takes another name).
    static void ReleaseSource(uint64_t source);
};

} // namespace velmoplay
