#pragma once

#include <QRect>

#include <cstdint>
#include <vector>

struct SwsContext;

// Scales and converts planar 4:2:0 frames (luma, blue-difference, red-difference planes of width/2 x
// height/2) into packed RGB of another size, as ITU-R BT.601 with studio range in and full range out,
// with libswscale's fast bilinear scaler. The RGB is either 24-bit (red, green, blue bytes) or 32-bit
// words 0xffRRGGBB in the machine's byte order, the layout Qt paints without converting. A frame shown
// smaller, at an even width, is first shrunk as planes into a small 4:2:0 picture of that size, then
// converted: both steps run libswscale's vector code, where scaling straight into packed RGB would run
// its scalar output code. Odd widths and enlarged sizes are scaled and converted in one pass.
// The scalers' set-up is kept while the two sizes and the layout stay (libswscale's own cache takes a
// context it adjusted for an odd width for another request, so it is not asked); one thread at a time.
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
    enum class Pixels { Rgb24, Rgb32 };
    static constexpr int BytesPerPixel(Pixels pixels) { return pixels == Pixels::Rgb32 ? 4 : 3; }
    // Writes width x height pixels at rgb, rows stride bytes apart; false when the sizes are unusable.
    // The vector code may write up to 64 bytes past the last row.
    bool Scale(const Frame& frame, uint8_t* rgb, int width, int height, int stride, Pixels pixels = Pixels::Rgb24);

private:
    // A scaler from 4:2:0 with its sizes and output format (libswscale's pixel format), made anew only
    // when one of them changes; a converter to RGB gets its colours then.
    struct Conversion {
        SwsContext* context = nullptr;
        QRect sizes; // source size (x, y) and output size (width, height)
        int format = -1;
    };
    static SwsContext* Prepare(Conversion& conversion, int srcWidth, int srcHeight, int width, int height, int format);
    SwsContext* Converter(Conversion& conversion, int srcWidth, int srcHeight, int width, int height, Pixels pixels);

    Conversion m_context;              // 4:2:0 to RGB of the shown size
    Conversion m_tail;                 // the last row of an odd height, as two rows
    Conversion m_shrink;               // 4:2:0 of the frame's size to 4:2:0 of the shown size
    std::vector<uint8_t> m_planes;     // the scaled 4:2:0 picture
    std::vector<uint8_t> m_tailLuma;   // the last luma row, twice
    std::vector<uint8_t> m_tailPixels; // its two converted rows
};
