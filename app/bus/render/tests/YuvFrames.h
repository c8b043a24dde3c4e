#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

// Planar 4:2:0 frames for the renderer tests: luma, then blue-difference, then red-difference planes.
struct YuvFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;

    const uint8_t* Luma() const { return bytes.data(); }
    const uint8_t* Cb() const { return bytes.data() + size_t(width) * height; }
    const uint8_t* Cr() const { return bytes.data() + size_t(width) * height * 5 / 4; }
    uint8_t* Luma() { return bytes.data(); }
    uint8_t* Cb() { return bytes.data() + size_t(width) * height; }
    uint8_t* Cr() { return bytes.data() + size_t(width) * height * 5 / 4; }
};

namespace YuvFrames {

// BT.601 studio-range samples of an RGB colour, rounded.
void Encode(const QColor& rgb, int* y, int* cb, int* cr);
// The RGB colour of samples, computed in floating point and clamped (the reference for the tests).
QColor Decode(int y, int cb, int cr);

YuvFrame Solid(int width, int height, int y, int cb, int cr);
YuvFrame Random(int width, int height, unsigned seed);
// Vertical bars, one per colour, across the frame.
YuvFrame Bars(int width, int height, const std::vector<QColor>& colours);
// White, yellow, cyan, green, magenta, red, blue, black.
const std::vector<QColor>& BarColours();

// True when every channel of a and b differs by at most tolerance.
bool Near(const QColor& a, const QColor& b, int tolerance);

} // namespace YuvFrames
