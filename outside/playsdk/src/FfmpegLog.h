#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>

namespace velmoplay {

// FFmpeg's own messages go to the process's Qt message handler (the client's log file) at warning level
// and above, as "VelmoPlay: FFmpeg: ..." lines. A damaged stream makes FFmpeg complain about every
// frame, so at most kBurst lines pass in a minute; the rest are counted in one line with the first
// message after that minute.
class FfmpegLog {
public:
    static constexpr int kBurst = 20;
    static constexpr int64_t kWindowMs = 60000;

    // Routes FFmpeg's log; once per process, later calls do nothing.
    static void Install();
    // FFmpeg's log callback (av_log_set_callback).
    static void Forward(void* object, int level, const char* format, va_list args);

    // Whether a message at nowMs (a steady clock) is written; *dropped tells, once, how many were held
    // back in the window before.
    bool Admit(int64_t nowMs, int* dropped);

private:
    std::mutex m_lock;
    bool m_started = false;
    int64_t m_windowStart = 0;
    int m_passed = 0;
    int m_dropped = 0;
};

} // namespace velmoplay
