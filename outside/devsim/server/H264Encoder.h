// One H.264 encoder (libx264 through libavcodec) with the settings every simulated stream
// shares, so that encoders of one size produce interchangeable parameter sets.
#pragma once

#include "TestPicture.h"

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace devsim {

class H264Encoder {
public:
    H264Encoder() = default;
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    bool open(int width, int height, int fps);
    // Annex B bytes of the picture; forceKey makes it an IDR frame with parameter sets.
    // Empty on failure.
    std::vector<uint8_t> encode(const TestPicture& picture, bool forceKey, bool* isKey);

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
};

} // namespace devsim
