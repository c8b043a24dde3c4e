#include "FfmpegLog.h"

#include <QtGlobal>

#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace velmoplay {

namespace {

FfmpegLog& Routed() {
    static FfmpegLog log;
    return log;
}

} // namespace

void FfmpegLog::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(&FfmpegLog::Forward);
    });
}

void FfmpegLog::Forward(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    int printPrefix = 1;
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(object, level, format, copy, line, sizeof line, &printPrefix);
    va_end(copy);
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length == 0)
        return;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    int dropped = 0;
    if (!Routed().Admit(now, &dropped))
        return;
    if (dropped > 0)
        qWarning("VelmoPlay: FFmpeg: %d more messages in the minute before", dropped);
    qWarning("VelmoPlay: FFmpeg: %s", line);
}

bool FfmpegLog::Admit(int64_t nowMs, int* dropped) {
    std::lock_guard<std::mutex> guard(m_lock);
    *dropped = 0;
    if (!m_started || nowMs - m_windowStart >= kWindowMs) {
        *dropped = m_dropped;
        m_started = true;
        m_windowStart = nowMs;
        m_passed = 0;
        m_dropped = 0;
    }
    if (m_passed >= kBurst) {
        ++m_dropped;
        return false;
    }
    ++m_passed;
    return true;
}

} // namespace velmoplay
