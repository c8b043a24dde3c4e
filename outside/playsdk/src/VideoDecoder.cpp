#include "VideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace velmoplay {

VideoDecoder::VideoDecoder() {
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
    // One thread per port: many ports decode at once.
    m_context->thread_count = 1;
    if (avcodec_open2(m_context, codec, nullptr) < 0)
        avcodec_free_context(&m_context);
}

VideoDecoder::~VideoDecoder() {
    sws_freeContext(m_scaler);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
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
    // libavcodec reads a little past the end of its input: hand it a padded copy.
    if (av_new_packet(m_packet, static_cast<int>(length)) < 0)
        return false;
    std::memcpy(m_packet->data, data, length);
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
        const bool converted = Convert(out);
        av_frame_unref(m_frame);
        if (converted)
            return kPicture;
    }
}

bool VideoDecoder::Convert(Picture& out) {
    const int width = m_frame->width & ~1;
    const int height = m_frame->height & ~1;
    if (width <= 0 || height <= 0)
        return false;
    out.width = width;
    out.height = height;
    // Spare room after the planes: the client's converters work in whole vectors and may read a
    // little past the last row.
    out.data.reserve(Picture::SizeFor(width, height) + Picture::kPadding);
    out.data.resize(Picture::SizeFor(width, height));
    uint8_t* planes[3] = {out.Luma(), out.Cb(), out.Cr()};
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
