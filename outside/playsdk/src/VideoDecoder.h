// H.264 decoding through libavcodec into Picture. Pictures come out in display order, which differs
// from the input order when the stream has B-frames; each carries the tag of the unit it came from.
//
// Where the picture's size allows it, libavcodec decodes straight into buffers of the layout a Picture
// has (three planes back to back, rows without padding), and a picture borrows the decoder's buffer
// instead of copying it; the buffer goes back to the decoder only when no picture holds it any more.
// Other sizes, and pictures the decoder crops, are copied as before.
#ifndef VELMO_PLAYSDK_VIDEODECODER_H
#define VELMO_PLAYSDK_VIDEODECODER_H

#include "Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct AVBufferPool;
struct AVBufferRef;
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

    // Whether libavcodec decodes pictures of this size into the Picture layout (tests).
    static bool DecodesInPlace(int width, int height);

    // The name of the stream FFmpeg's messages about this decoder carry (the device and channel); set on
    // the thread that decodes. A new name first tells what the old one still held back.
    void SetLogName(const std::string& name);
    const std::string& LogName() const { return m_logName; }
    // The decoder among FFmpeg's messages: no two decoders of the process share it.
    uint64_t LogSource() const { return m_logSource; }
    // The decoder a codec context belongs to; null for a context that is not one of ours.
    static const VideoDecoder* Of(const AVCodecContext* context);

private:
    static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    int GetPlanarBuffer(AVFrame* frame);
    bool Borrow(Picture& out);
    bool Convert(Picture& out);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    AVBufferPool* m_pool = nullptr; // buffers of m_poolSize bytes in the Picture layout
    size_t m_poolSize = 0;
    AVBufferRef* m_input = nullptr; // the padded copy of the unit being sent
    bool m_drained = false;
    std::string m_logName;
    uint64_t m_logSource;
};

} // namespace velmoplay

#endif
