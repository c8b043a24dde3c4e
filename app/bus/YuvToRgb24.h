#pragma once

#include <cstdint>

// Conversion of planar 4:2:0 frames (luma, then blue-difference, then red-difference planes of
// width/2 x height/2) into packed 24-bit RGB (red, green, blue; rows without padding), as ITU-R BT.601
// with studio range. Every row but the first and the last is smoothed vertically first: a sample becomes
// avg(sample, avg(above, below)) with avg(a, b) = (a + b + 1) / 2; chroma rows likewise.
namespace YuvToRgb24 {

struct Frame {
    const uint8_t* luma = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    int width = 0;
    int height = 0;
};

// Inner row pairs go 16 pixels at a time through SSE2 (coefficients scaled by 64); the first and last
// row pairs and the pixels left over go through the tables (scaled by 8192).
void Convert(const Frame& frame, uint8_t* rgb);
// Every pixel through the tables.
void ConvertScalar(const Frame& frame, uint8_t* rgb);
// One pixel through the tables.
void ConvertPixel(int y, int cb, int cr, uint8_t* rgb);

} // namespace YuvToRgb24
