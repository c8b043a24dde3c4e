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
    // One thread per port: many ports decode at once, and a frame must come out as soon as it went in.
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(m_context, codec, nullptr) < 0)
        avcodec_free_context(&m_context);
}

VideoDecoder::~VideoDecoder() {
    sws_freeContext(m_scaler);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

void VideoDecoder::Flush() {
    if (m_context)
        avcodec_flush_buffers(m_context);
}

VideoDecoder::Result VideoDecoder::Decode(const uint8_t* data, size_t length, Picture& out) {
    if (!m_context || !data || length == 0 || length > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return kError;
    // libavcodec reads a little past the end of its input: hand it a padded copy.
    if (av_new_packet(m_packet, static_cast<int>(length)) < 0)
        return kError;
    std::memcpy(m_packet->data, data, length);
    const int sent = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return kError;
    Result result = kNoPicture;
    for (;;) {
        const int received = avcodec_receive_frame(m_context, m_frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return kError;
        if (Convert(out))
            result = kPicture;
        av_frame_unref(m_frame);
    }
    return result;
}

bool VideoDecoder::Convert(Picture& out) {
    const int width = m_frame->width & ~1;
    const int height = m_frame->height & ~1;
    if (width <= 0 || height <= 0)
        return false;
    out.width = width;
    out.height = height;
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
