#include "FfmpegLog.h"

#include "VideoDecoder.h"

#include <QtGlobal>

#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace velmoplay {

namespace {

FfmpegLog& Routed() {
    static FfmpegLog log;
    return log;
}

void Write(const std::string& line, int held) {
    if (held > 0)
        qWarning("VelmoPlay: FFmpeg: %s (%d like lines held back)", line.c_str(), held);
    else
        qWarning("VelmoPlay: FFmpeg: %s", line.c_str());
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
    if (level > AV_LOG_WARNING || !format)
        return;
    char text[1024];
    int printPrefix = 0;
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(nullptr, level, format, copy, text, sizeof text, &printPrefix);
    va_end(copy);
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    if (length == 0)
        return;

    // The decoder that speaks, when it is one of ours: its stream's name. FFmpeg calls this on the thread
    // that decodes, which is the only one that touches the decoder.
    const AVClass* objectClass = object ? *static_cast<const AVClass* const*>(object) : nullptr;
    const VideoDecoder* decoder =
        objectClass == avcodec_get_class() ? VideoDecoder::Of(static_cast<const AVCodecContext*>(object)) : nullptr;
    std::string line;
    if (decoder && !decoder->LogName().empty())
        line = decoder->LogName() + ": ";
    if (objectClass && objectClass->item_name)
        line += std::string(objectClass->item_name(object)) + ": ";
    line += text;

    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    int held = 0;
    if (!Routed().Admit(decoder ? decoder->LogSource() : 0, format, now, line, &held))
        return;
    Write(line, held);
}

void FfmpegLog::ReleaseSource(uint64_t source) {
    for (const auto& [line, held] : Routed().Release(source))
        qWarning("VelmoPlay: FFmpeg: %s (%d like lines held back until the stream ended)", line.c_str(), held);
}

bool FfmpegLog::Admit(uint64_t source, const std::string& kind, int64_t nowMs, const std::string& line, int* held) {
    std::lock_guard<std::mutex> guard(m_lock);
    *held = 0;
    const auto key = std::make_pair(source, kind);
    auto it = m_kinds.find(key);
    if (it == m_kinds.end()) {
        if (m_kinds.size() >= kMaxKinds) {
            // Kinds whose minute is over and that hold nothing back are forgotten; beyond that, lines pass.
            for (auto old = m_kinds.begin(); old != m_kinds.end();)
                old = nowMs - old->second.windowStart >= kWindowMs && old->second.held == 0 ? m_kinds.erase(old)
                                                                                            : std::next(old);
            if (m_kinds.size() >= kMaxKinds)
                return true;
        }
        m_kinds[key].windowStart = nowMs;
        return true;
    }
    Kind& seen = it->second;
    if (nowMs - seen.windowStart >= kWindowMs) {
        *held = seen.held;
        seen.windowStart = nowMs;
        seen.held = 0;
        seen.lastHeld.clear();
        return true;
    }
    ++seen.held;
    seen.lastHeld = line;
    return false;
}

std::vector<std::pair<std::string, int>> FfmpegLog::Release(uint64_t source) {
    std::vector<std::pair<std::string, int>> held;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_kinds.lower_bound(std::make_pair(source, std::string()));
         it != m_kinds.end() && it->first.first == source;) {
        if (it->second.held > 0)
            held.emplace_back(it->second.lastHeld, it->second.held);
        it = m_kinds.erase(it);
    }
    return held;
}

} // namespace velmoplay
