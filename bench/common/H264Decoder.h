// libavcodec alone: one H.264 decoder on one thread that stays open, the side the benchmarks hold the
// client's paths against.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace velmobench {

class H264Decoder {
public:
    H264Decoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_context = avcodec_alloc_context3(codec);
        m_context->thread_count = 1;
        avcodec_open2(m_context, codec, nullptr);
    }
    ~H264Decoder() {
        avcodec_free_context(&m_context);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
    }
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // Decodes one access unit to planar frames; the pictures it gave.
    int Decode(const std::vector<uint8_t>& unit) {
        av_new_packet(m_packet, int(unit.size()));
        std::memcpy(m_packet->data, unit.data(), unit.size());
        avcodec_send_packet(m_context, m_packet);
        av_packet_unref(m_packet);
        int decoded = 0;
        while (avcodec_receive_frame(m_context, m_frame) == 0) {
            ++decoded;
            av_frame_unref(m_frame);
        }
        return decoded;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = av_packet_alloc();
    AVFrame* m_frame = av_frame_alloc();
};

} // namespace velmobench
