#pragma once

#include <cstdint>

struct SwsContext;

// Scales and converts planar 4:2:0 frames (luma, blue-difference, red-difference planes of width/2 x
// height/2) in one pass into packed 24-bit RGB (red, green, blue) of another size, as ITU-R BT.601
// with studio range in and full range out, with libswscale's fast bilinear scaler (its SIMD converter
// when the size is kept). The scaler's set-up is kept while the two sizes stay; one thread at a time.
class FrameScaler {
public:
    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    struct Frame {
        const uint8_t* luma = nullptr;
        const uint8_t* cb = nullptr;
        const uint8_t* cr = nullptr;
        int width = 0;
        int height = 0;
    };
    // Writes width x height pixels at rgb, rows stride bytes apart; false when the sizes are unusable.
    bool Scale(const Frame& frame, uint8_t* rgb, int width, int height, int stride);

private:
    SwsContext* m_context = nullptr;
};
