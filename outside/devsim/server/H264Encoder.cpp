/*
 * Turns test pictures into H.264 frames through libavcodec. open must succeed before encode, which
 * copies a picture into one reused frame, numbers it and gathers the packets the codec returns.
 * The caller decides where key frames fall.
 */
#include "H264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace devsim {

// The free functions accept null, so an object whose open failed halfway is released here too.
H264Encoder::~H264Encoder() {
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool H264Encoder::open(int width, int height, int fps) {
    // The options set below are those of libx264; another H.264 encoder is only the fallback.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return false;
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet)
        return false;
    m_ctx->width = width;
    m_ctx->height = height;
    m_ctx->time_base = AVRational{1, fps};
    m_ctx->framerate = AVRational{fps, 1};
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    m_ctx->gop_size = fps * 10; // key frames are forced, one a second
    m_ctx->max_b_frames = 0;
    m_ctx->thread_count = 1;
    av_opt_set(m_ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(m_ctx->priv_data, "qp", "28", 0);
    // A forced key frame becomes an IDR frame, and repeat-headers puts the parameter sets in front
    // of it, so decoding can start there.
    av_opt_set(m_ctx->priv_data, "forced-idr", "1", 0);
    av_opt_set(m_ctx->priv_data, "x264-params", "scenecut=0:repeat-headers=1:aud=0", 0);
    if (avcodec_open2(m_ctx, codec, nullptr) < 0)
        return false;
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    return av_frame_get_buffer(m_frame, 0) >= 0;
}

// Returns an empty vector on failure and then leaves isKey unwritten.
std::vector<uint8_t> H264Encoder::encode(const TestPicture& picture, bool forceKey, bool* isKey) {
    std::vector<uint8_t> out;
    // The codec may still hold the last picture's buffer; this gives the frame one of its own
    // before it is overwritten.
    if (!m_ctx || av_frame_make_writable(m_frame) < 0)
        return out;
    for (int i = 0; i < 3; ++i) {
        int rows = i == 0 ? m_ctx->height : m_ctx->height / 2;
        int bytes = i == 0 ? m_ctx->width : m_ctx->width / 2;
        for (int y = 0; y < rows; ++y)
            memcpy(m_frame->data[i] + y * m_frame->linesize[i], picture.plane(i) + y * picture.stride(i),
                   static_cast<size_t>(bytes));
    }
    m_frame->pts = m_pts++;
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return out;
    bool key = false;
    while (avcodec_receive_packet(m_ctx, m_packet) >= 0) {
        out.insert(out.end(), m_packet->data, m_packet->data + m_packet->size);
        key = key || (m_packet->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(m_packet);
    }
    if (isKey)
        *isKey = key;
    return out;
}

} // namespace devsim
