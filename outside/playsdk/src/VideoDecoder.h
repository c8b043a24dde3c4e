// H.264 decoding through libavcodec into Picture.
#ifndef VELMO_PLAYSDK_VIDEODECODER_H
#define VELMO_PLAYSDK_VIDEODECODER_H

#include "Picture.h"

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace velmoplay {

class VideoDecoder {
public:
    enum Result { kError = -1, kNoPicture = 0, kPicture = 1 };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool IsOpen() const { return m_context != nullptr; }
    // Decodes one access unit; on kPicture the newest picture is in out.
    Result Decode(const uint8_t* data, size_t length, Picture& out);
    // Forgets the reference pictures, as after a seek.
    void Flush();

private:
    bool Convert(Picture& out);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
};

} // namespace velmoplay

#endif
