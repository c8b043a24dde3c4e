/*
 * Strips the private head from a video block and passes the H.264 data behind it to one libavcodec
 * context kept across calls, so blocks must be fed in stream order.
 */
#include "FrameDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {
bool HasHead(const uint8_t* data, size_t length, uint8_t kind) {
    return length >= 8 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == kind;
}
} // namespace

FrameDecoder::FrameDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_context = avcodec_alloc_context3(codec);
    avcodec_open2(m_context, codec, nullptr);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
}

FrameDecoder::~FrameDecoder() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

bool FrameDecoder::IsKeyFrame(const uint8_t* data, size_t length) {
    return HasHead(data, length, 0xFD) && length >= 16;
}

bool FrameDecoder::Feed(const uint8_t* data, size_t length) {
    size_t head;
    if (IsKeyFrame(data, length))
        head = 16;
    else if (HasHead(data, length, 0xFC))
        head = 8;
    else
        return false;
    // The packet only borrows the caller's memory; it has no buffer reference, so freeing the
    // packet leaves that memory alone.
    m_packet->data = const_cast<uint8_t*>(data + head);
    m_packet->size = static_cast<int>(length - head);
    if (avcodec_send_packet(m_context, m_packet) < 0)
        return false;
    // One packet may yield no picture or several, so the decoder is drained until it has nothing
    // more to give.
    while (avcodec_receive_frame(m_context, m_frame) == 0) {
        ++decodedFrames;
        width = m_frame->width;
        height = m_frame->height;
    }
    return true;
}
