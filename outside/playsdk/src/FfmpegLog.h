#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmoplay {

// FFmpeg's own messages go to the process's Qt message handler (the client's log file) at warning level
// and above, as "VelmoPlay: FFmpeg: <stream>: <codec>: <message>" lines, where the stream is the name the
// port's opener gave it (the device and channel) and is left out when it has none. A damaged stream makes
// FFmpeg complain about every frame: a message of one decoder like the last one it wrote (made from the same
// format) is held back for a minute, and the first one after that minute tells how many were held back
// ("... (12 like lines held back)"); what a decoder still holds back when it goes is told then.
class FfmpegLog {
public:
    static constexpr int64_t kWindowMs = 60000;
    static constexpr size_t kMaxKinds = 512; // kinds of message followed at once, over every decoder

    // Routes FFmpeg's log; once per process, later calls do nothing.
    static void Install();
    // FFmpeg's log callback (av_log_set_callback).
    static void Forward(void* object, int level, const char* format, va_list args);
    // The lines a decoder still holds back, told when the decoder goes (or takes another name).
    static void ReleaseSource(uint64_t source);

    // Whether a message of kind (its format) from source at nowMs (a steady clock) is written; *held
    // tells how many like it were held back since the last one written. line is kept for Release.
    bool Admit(uint64_t source, const std::string& kind, int64_t nowMs, const std::string& line, int* held);
    // Forgets the source; the last line held back of each kind it still holds back, with how many.
    std::vector<std::pair<std::string, int>> Release(uint64_t source);

private:
    struct Kind {
        int64_t windowStart = 0;
        int held = 0;
        std::string lastHeld;
    };

    std::mutex m_lock;
    std::map<std::pair<uint64_t, std::string>, Kind> m_kinds;
};

} // namespace velmoplay
