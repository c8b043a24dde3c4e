/*
 * Makes YUV test frames in memory and converts single colours between RGB and studio-range
 * samples. Each builder allocates width * height * 3 / 2 bytes, a full luma plane followed by two
 * chroma planes of a quarter its size, so width and height must be even for the planes to line up.
 * Encode supplies the samples for Bars, and Decode goes the other way. Both round to whole
 * numbers, so colours that went through them are compared with Near and a small tolerance.
 */
#include "YuvFrames.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace YuvFrames {

namespace {

int Round(double v) {
    return int(std::lround(v));
}

} // namespace

void Encode(const QColor& rgb, int* y, int* cb, int* cr) {
    const double r = rgb.red() / 255.0;
    const double g = rgb.green() / 255.0;
    const double b = rgb.blue() / 255.0;
    // The divisors 1.772 and 1.402 are 2 * (1 - 0.114) and 2 * (1 - 0.299), which keep both chroma
    // samples within 16 to 240. Pure blue has luma 0.114 and gives y 41, cb 240, cr 110.
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    *y = Round(16 + 219 * luma);
    *cb = Round(128 + 224 * (b - luma) / 1.772);
    *cr = Round(128 + 224 * (r - luma) / 1.402);
}

QColor Decode(int y, int cb, int cr) {
    const auto clamp = [](double v) { return std::clamp(Round(v), 0, 255); };
    return QColor(clamp(1.164 * (y - 16) + 1.596 * (cr - 128)),
                  clamp(1.164 * (y - 16) - 0.391 * (cb - 128) - 0.813 * (cr - 128)),
                  clamp(1.164 * (y - 16) + 2.018 * (cb - 128)));
}

YuvFrame Solid(int width, int height, int y, int cb, int cr) {
    YuvFrame f{width, height, std::vector<uint8_t>(size_t(width) * height * 3 / 2)};
    // The start of the next plane serves as the end of this one.
    std::fill(f.Luma(), f.Cb(), uint8_t(y));
    std::fill(f.Cb(), f.Cr(), uint8_t(cb));
    std::fill(f.Cr(), f.bytes.data() + f.bytes.size(), uint8_t(cr));
    return f;
}

YuvFrame Random(int width, int height, unsigned seed) {
    YuvFrame f{width, height, std::vector<uint8_t>(size_t(width) * height * 3 / 2)};
    std::mt19937 random(seed);
    // Draws int values because the standard does not allow uint8_t as the type of this
    // distribution.
    std::uniform_int_distribution<int> sample(0, 255);
    for (uint8_t& b : f.bytes)
        b = uint8_t(sample(random));
    return f;
}

YuvFrame Bars(int width, int height, const std::vector<QColor>& colours) {
    YuvFrame f = Solid(width, height, 0, 0, 0);
    const int n = int(colours.size());
    for (int x = 0; x < width; ++x) {
        int y, cb, cr;
        // With 8 colours on 160 columns, column 19 gives 152 / 160 = 0 and column 20 gives 1. The
        // list must not be empty.
        Encode(colours[size_t(x * n / width)], &y, &cb, &cr);
        for (int row = 0; row < height; ++row) {
            f.Luma()[size_t(row) * width + x] = uint8_t(y);
            // One chroma sample serves a 2 x 2 block and comes from its even column, so a bar that
            // starts on an odd column shares its first chroma sample with the bar before it.
            if (x % 2 == 0 && row % 2 == 0) {
                f.Cb()[size_t(row / 2) * (width / 2) + x / 2] = uint8_t(cb);
                f.Cr()[size_t(row / 2) * (width / 2) + x / 2] = uint8_t(cr);
            }
        }
    }
    return f;
}

const std::vector<QColor>& BarColours() {
    static const std::vector<QColor> colours = {QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255),
                                                QColor(0, 255, 0),     QColor(255, 0, 255), QColor(255, 0, 0),
                                                QColor(0, 0, 255),     QColor(0, 0, 0)};
    return colours;
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace YuvFrames
