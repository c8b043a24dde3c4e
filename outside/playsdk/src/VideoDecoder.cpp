#include "VideoDecoder.h"

#include "FfmpegLog.h"

#include <atomic>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace velmoplay {

namespace {

// Bytes after the planes of an in-place buffer: the decoder's chroma motion compensation reads a row
// or two past a plane's end, and the client's converters read up to Picture::kPadding past the last.
size_t TailFor(int width) {
    return 3 * size_t(width) + AV_INPUT_BUFFER_PADDING_SIZE + Picture::kPadding;
}

void ReleaseBuffer(const void* buffer) {
    auto* ref = const_cast<AVBufferRef*>(static_cast<const AVBufferRef*>(buffer));
    av_buffer_unref(&ref);
}

} // namespace

bool VideoDecoder::DecodesInPlace(int width, int height) {
    // Rows of the planes packed back to back must keep the alignment libavcodec's vector code relies
    // on: every luma row and the start of every plane on 64 bytes, every chroma row on 32.
    if (width <= 0 || height <= 0 || width % 64 != 0 || height % 2 != 0 || width > 16384 || height > 16384)
        return false;
    return (size_t(width / 2) * size_t(height / 2)) % 64 == 0;
}

int VideoDecoder::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    auto* self = static_cast<VideoDecoder*>(context->opaque);
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (self && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) &&
        DecodesInPlace(frame->width, frame->height))
        return self->GetPlanarBuffer(frame);
    return avcodec_default_get_buffer2(context, frame, flags);
}

int VideoDecoder::GetPlanarBuffer(AVFrame* frame) {
    const int width = frame->width;
    const int height = frame->height;
    const size_t size = Picture::SizeFor(width, height) + TailFor(width);
    if (size != m_poolSize || !m_pool) {
        // Buffers still held by pictures stay valid: the old pool goes when the last comes back.
        av_buffer_pool_uninit(&m_pool);
        m_pool = av_buffer_pool_init(size, av_buffer_allocz);
        m_poolSize = m_pool ? size : 0;
        if (!m_pool)
            return AVERROR(ENOMEM);
    }
    AVBufferRef* buffer = av_buffer_pool_get(m_pool);
    if (!buffer)
        return AVERROR(ENOMEM);
    const size_t lumaSize = size_t(width) * size_t(height);
    frame->buf[0] = buffer;
    frame->data[0] = buffer->data;
    frame->data[1] = buffer->data + lumaSize;
    frame->data[2] = buffer->data + lumaSize + lumaSize / 4;
    frame->linesize[0] = width;
    frame->linesize[1] = width / 2;
    frame->linesize[2] = width / 2;
    frame->extended_data = frame->data;
    return 0;
}

const VideoDecoder* VideoDecoder::Of(const AVCodecContext* context) {
    return context && context->get_buffer2 == &VideoDecoder::GetBuffer
               ? static_cast<const VideoDecoder*>(context->opaque)
               : nullptr;
}

void VideoDecoder::SetLogName(const std::string& name) {
    if (name == m_logName)
        return;
    FfmpegLog::ReleaseSource(m_logSource);
    m_logName = name;
}

VideoDecoder::VideoDecoder() {
    static std::atomic<uint64_t> s_sources{0};
    m_logSource = ++s_sources;
    FfmpegLog::Install();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return;
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) {
        avcodec_free_context(&m_context);
        return;
    }
    // One thread per port: many ports decode at once. No frame threading either, which a decoder with its
    // own get_buffer2 would otherwise be set up for (and warned about).
    m_context->thread_count = 1;
    m_context->thread_type = 0;
    m_context->opaque = this;
    m_context->get_buffer2 = &VideoDecoder::GetBuffer;
    if (avcodec_open2(m_context, codec, nullptr) < 0)
        avcodec_free_context(&m_context);
}

VideoDecoder::~VideoDecoder() {
    sws_freeContext(m_scaler);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
    av_buffer_pool_uninit(&m_pool);
    av_buffer_unref(&m_input);
    FfmpegLog::ReleaseSource(m_logSource);
}

void VideoDecoder::Drain() {
    if (m_context && !m_drained && avcodec_send_packet(m_context, nullptr) == 0)
        m_drained = true;
}

void VideoDecoder::Flush() {
    if (!m_context)
        return;
    Drain();
    while (avcodec_receive_frame(m_context, m_frame) == 0)
        av_frame_unref(m_frame);
    avcodec_flush_buffers(m_context);
    m_drained = false;
}

bool VideoDecoder::Send(const uint8_t* data, size_t length, int64_t tag) {
    if (!m_context || !data || length == 0 || length > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    if (m_drained)
        Flush(); // new input after the end of the old
    // libavcodec reads a little past the end of its input: hand it a padded copy, in a buffer kept from
    // unit to unit. libavcodec holds a reference while it still reads a unit; then a new buffer is taken.
    const size_t needed = length + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!m_input || !av_buffer_is_writable(m_input) || m_input->size < needed) {
        av_buffer_unref(&m_input);
        m_input = av_buffer_alloc(needed + needed / 4); // room for the next, slightly larger key frame
        if (!m_input)
            return false;
    }
    std::memcpy(m_input->data, data, length);
    std::memset(m_input->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->buf = av_buffer_ref(m_input);
    if (!m_packet->buf)
        return false;
    m_packet->data = m_input->data;
    m_packet->size = static_cast<int>(length);
    m_packet->pts = tag;
    // The caller takes every ready picture after each unit, so libavcodec always has room for the next.
    const int sent = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    return sent >= 0;
}

VideoDecoder::Result VideoDecoder::Receive(Picture& out, int64_t& tag) {
    if (!m_context)
        return kNoPicture;
    for (;;) {
        const int received = avcodec_receive_frame(m_context, m_frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return kNoPicture;
        if (received < 0)
            return kError;
        tag = m_frame->pts;
        const bool converted = Borrow(out) || Convert(out);
        av_frame_unref(m_frame);
        if (converted)
            return kPicture;
    }
}

bool VideoDecoder::Borrow(Picture& out) {
    const int width = m_frame->width;
    const int height = m_frame->height;
    const AVBufferRef* buffer = m_frame->buf[0];
    // Only a buffer of our own layout, as decoded: a cropped picture has other rows and planes.
    if (!buffer || m_frame->buf[1] || !m_pool || buffer->size != m_poolSize || !DecodesInPlace(width, height))
        return false;
    const size_t lumaSize = size_t(width) * size_t(height);
    if (m_frame->data[0] != buffer->data || m_frame->data[1] != buffer->data + lumaSize ||
        m_frame->data[2] != buffer->data + lumaSize + lumaSize / 4 || m_frame->linesize[0] != width ||
        m_frame->linesize[1] != width / 2 || m_frame->linesize[2] != width / 2 ||
        Picture::SizeFor(width, height) + Picture::kPadding > buffer->size)
        return false;
    AVBufferRef* held = av_buffer_ref(m_frame->buf[0]);
    if (!held)
        return false;
    out.Borrow(width, height, held->data, std::shared_ptr<const void>(held, &ReleaseBuffer));
    return true;
}

bool VideoDecoder::Convert(Picture& out) {
    const int width = m_frame->width & ~1;
    const int height = m_frame->height & ~1;
    if (width <= 0 || height <= 0)
        return false;
    // Own storage keeps Picture::kPadding spare bytes after the planes.
    uint8_t* const luma = out.Allocate(width, height);
    uint8_t* planes[3] = {luma, luma + size_t(width) * size_t(height), luma + size_t(width) * size_t(height) * 5 / 4};
    const int strides[3] = {width, width / 2, width / 2};
    const auto format = static_cast<AVPixelFormat>(m_frame->format);
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? height : height / 2;
            av_image_copy_plane(planes[p], strides[p], m_frame->data[p], m_frame->linesize[p], strides[p], rows);
        }
        return true;
    }
    m_scaler = sws_getCachedContext(m_scaler, m_frame->width, m_frame->height, format, width, height,
                                    AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return false;
    return sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides) > 0;
}

} // namespace velmoplay
