#pragma once

// Decodes blocks of the private frame format (16-byte key-frame head 00 00 01 FD, 8-byte head
// 00 00 01 FC, then H.264 Annex B) with libavcodec, to check that a stream really carries video.

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class FrameDecoder {
public:
    FrameDecoder();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Feeds one block; true when it was a video block the decoder took. Audio blocks are ignored.
    bool Feed(const uint8_t* data, size_t length);

    static bool IsKeyFrame(const uint8_t* data, size_t length);

    int decodedFrames = 0;
    int width = 0;
    int height = 0;

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};
