// H.264 decoding through libavcodec into Picture. Pictures come out in display order, which differs
// from the input order when the stream has B-frames; each carries the tag of the unit it came from.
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
    // Hands one access unit to libavcodec; false only when libavcodec refused it as undecodable.
    bool Send(const uint8_t* data, size_t length, int64_t tag);
    // The next picture that is ready, with the tag of its unit; kNoPicture when none is ready yet.
    Result Receive(Picture& out, int64_t& tag);
    // Ends the input: the pictures held back for reordering become ready. Flush before new input.
    void Drain();
    // Drains what is in flight (dropping it) and forgets the reference pictures, as before a seek.
    void Flush();

private:
    bool Convert(Picture& out);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    bool m_drained = false;
};

} // namespace velmoplay

#endif
