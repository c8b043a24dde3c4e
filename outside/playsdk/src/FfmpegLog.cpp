/*
 * Takes FFmpeg's log messages, puts stream and class names in front, and passes them to Qt's
 * warning log. Install registers Forward, which formats each message and asks the one shared
 * LikeLines whether to write it now; ReleaseSource writes out what is still held back for a
 * source.
 */
#include "FfmpegLog.h"

#include "LikeLines.h"
#include "VideoDecoder.h"

#include <QtGlobal>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace velmoplay {

namespace {

LikeLines& Routed() {
    static LikeLines log;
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
    // FFmpeg applies the level set in Install only in its default callback, so this one has to
    // filter for itself.
    if (level > AV_LOG_WARNING || !format)
        return;
    char text[1024];
    int printPrefix = 0;
    va_list copy;
    va_copy(copy, args);
    // Formatting without the object keeps FFmpeg from adding its own prefix, which would repeat
    // the names put in front below.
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
    // The cast to AVCodecContext holds only for objects of the codec context class, so the class
    // is compared first; other objects get no decoder.
    const VideoDecoder* decoder =
        objectClass == avcodec_get_class() ? VideoDecoder::Of(static_cast<const AVCodecContext*>(object)) : nullptr;
    std::string line;
    if (decoder && !decoder->LogName().empty())
        line = decoder->LogName() + ": ";
    if (objectClass && objectClass->item_name)
        line += std::string(objectClass->item_name(object)) + ": ";
    line += text;

    int held = 0;
    // Messages that belong to no known decoder share source 0.
    if (!Routed().Admit(decoder ? decoder->LogSource() : 0, format, LikeLines::NowMs(), line, &held))
        return;
    Write(line, held);
}

void FfmpegLog::ReleaseSource(uint64_t source) {
    for (const auto& [line, held] : Routed().Release(source))
        qWarning("VelmoPlay: FFmpeg: %s (%d like lines held back until the stream ended)", line.c_str(), held);
}

} // namespace velmoplay
