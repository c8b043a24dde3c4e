// The colour conversion of the QImage renderer and the upload functions of the DirectDraw renderer.
#include "YuvFrames.h"
#include "YuvToRgb24.h"
#include "YuvUpload.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::vector<uint8_t> Converted(const YuvFrame& f, bool vector) {
    std::vector<uint8_t> rgb(size_t(f.width) * f.height * 3, 0xCD);
    const YuvToRgb24::Frame frame{f.Luma(), f.Cb(), f.Cr(), f.width, f.height};
    if (vector)
        YuvToRgb24::Convert(frame, rgb.data());
    else
        YuvToRgb24::ConvertScalar(frame, rgb.data());
    return rgb;
}

QColor PixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
    return QColor(p[0], p[1], p[2]);
}

QColor Table(int y, int cb, int cr) {
    uint8_t p[3];
    YuvToRgb24::ConvertPixel(y, cb, cr, p);
    return QColor(p[0], p[1], p[2]);
}

uint8_t Avg(uint8_t a, uint8_t b) {
    return uint8_t((a + b + 1) / 2);
}

} // namespace

// Every pixel of a solid 48 x 10 frame, through both paths (rows 2 to 7 go through SSE2 for x < 48).
TEST(YuvToRgb24, ReferencePixels) {
    struct Case {
        const char* name;
        QColor rgb;
    };
    const Case cases[] = {{"black", QColor(0, 0, 0)},  {"white", QColor(255, 255, 255)},
                          {"red", QColor(255, 0, 0)},  {"green", QColor(0, 255, 0)},
                          {"blue", QColor(0, 0, 255)}, {"grey", QColor(128, 128, 128)}};
    for (const Case& c : cases) {
        int y, cb, cr;
        YuvFrames::Encode(c.rgb, &y, &cb, &cr);
        const YuvFrame frame = YuvFrames::Solid(48, 10, y, cb, cr);
        for (bool vector : {false, true}) {
            const std::vector<uint8_t> rgb = Converted(frame, vector);
            for (int row = 0; row < frame.height; ++row)
                for (int x = 0; x < frame.width; ++x) {
                    const QColor got = PixelAt(rgb, frame.width, x, row);
                    ASSERT_TRUE(YuvFrames::Near(got, c.rgb, 2))
                        << c.name << (vector ? " vector" : " scalar") << " at " << x << "," << row << ": " << got.red()
                        << " " << got.green() << " " << got.blue();
                }
        }
    }
    EXPECT_EQ(Table(16, 128, 128), QColor(0, 0, 0));
    EXPECT_EQ(Table(235, 128, 128), QColor(255, 255, 255));
}

// The vector path (scaled by 64) stays within 3 of the tables (scaled by 8192) on random frames.
TEST(YuvToRgb24, VectorPathFollowsTheTables) {
    const std::pair<int, int> sizes[] = {{16, 6}, {34, 10}, {50, 8}, {64, 18}, {130, 22}, {352, 288}, {646, 36}};
    for (const auto& [width, height] : sizes) {
        const YuvFrame frame = YuvFrames::Random(width, height, unsigned(width * 1000 + height));
        const std::vector<uint8_t> vector = Converted(frame, true);
        const std::vector<uint8_t> scalar = Converted(frame, false);
        int worst = 0;
        size_t differing = 0;
        for (size_t i = 0; i < vector.size(); ++i) {
            const int d = std::abs(int(vector[i]) - int(scalar[i]));
            worst = std::max(worst, d);
            differing += d != 0;
        }
        EXPECT_LE(worst, 3) << width << "x" << height;
        // The two paths are computed differently, so some samples differ (the vector path ran).
        EXPECT_GT(differing, 0u) << width << "x" << height;
    }
}

// Three rows: the middle row is smoothed, the first and last are not.
TEST(YuvToRgb24, VerticalSmoothingOfLuma) {
    YuvFrame frame = YuvFrames::Solid(4, 3, 0, 128, 128);
    const uint8_t rows[3][4] = {{10, 60, 200, 255}, {101, 0, 128, 30}, {200, 255, 10, 31}};
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x)
            frame.Luma()[row * 4 + x] = rows[row][x];
    const std::vector<uint8_t> rgb = Converted(frame, true);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelAt(rgb, 4, x, 0), Table(rows[0][x], 128, 128)) << x;
        EXPECT_EQ(PixelAt(rgb, 4, x, 1), Table(Avg(rows[1][x], Avg(rows[0][x], rows[2][x])), 128, 128)) << x;
        EXPECT_EQ(PixelAt(rgb, 4, x, 2), Table(rows[2][x], 128, 128)) << x;
    }
    // avg(101, avg(10, 200)) = avg(101, 105) = 103: both halves round up.
    EXPECT_EQ(PixelAt(rgb, 4, 0, 1), Table(103, 128, 128));
}

// Six rows give three chroma rows: the middle chroma row is smoothed for luma rows 2 and 3; at width 16
// those rows go through the vector path (within its rounding of the tables).
TEST(YuvToRgb24, VerticalSmoothingOfChroma) {
    for (const auto& [width, tolerance] : {std::pair<int, int>{4, 0}, {16, 3}}) {
        YuvFrame frame = YuvFrames::Solid(width, 6, 120, 128, 128);
        const uint8_t cb[3] = {100, 201, 50};
        const uint8_t cr[3] = {180, 90, 60};
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < width / 2; ++x) {
                frame.Cb()[row * (width / 2) + x] = cb[row];
                frame.Cr()[row * (width / 2) + x] = cr[row];
            }
        const std::vector<uint8_t> rgb = Converted(frame, true);
        const QColor first = Table(120, cb[0], cr[0]);
        const QColor middle = Table(120, Avg(cb[1], Avg(cb[0], cb[2])), Avg(cr[1], Avg(cr[0], cr[2])));
        const QColor last = Table(120, cb[2], cr[2]);
        const QColor expected[6] = {first, first, middle, middle, last, last};
        for (int row = 0; row < 6; ++row)
            for (int x = 0; x < width; ++x)
                ASSERT_TRUE(YuvFrames::Near(PixelAt(rgb, width, x, row), expected[row], tolerance))
                    << width << " wide, row " << row << ", x " << x;
    }
}

// Rows 2 and 3 of a 16 x 6 frame go through the vector path, which smooths luma by the same rule.
TEST(YuvToRgb24, VerticalSmoothingOfLumaInTheVectorPath) {
    YuvFrame frame = YuvFrames::Solid(16, 6, 0, 128, 128);
    const uint8_t rows[6] = {30, 220, 40, 230, 20, 200};
    for (int row = 0; row < 6; ++row)
        std::fill(frame.Luma() + row * 16, frame.Luma() + row * 16 + 16, rows[row]);
    const std::vector<uint8_t> rgb = Converted(frame, true);
    for (int row = 2; row < 4; ++row) {
        const QColor expected = Table(Avg(rows[row], Avg(rows[row - 1], rows[row + 1])), 128, 128);
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(YuvFrames::Near(PixelAt(rgb, 16, x, row), expected, 3)) << row << " " << x;
    }
}

// A 4 x 2 frame into surfaces with padding: every byte, the padding untouched.
TEST(YuvUpload, PackersOnAFourByTwoFrame) {
    YuvFrame frame = YuvFrames::Solid(4, 2, 0, 0, 0);
    const uint8_t luma[8] = {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23};
    std::copy(luma, luma + 8, frame.Luma());
    frame.Cb()[0] = 0xB0;
    frame.Cb()[1] = 0xB1;
    frame.Cr()[0] = 0xC0;
    frame.Cr()[1] = 0xC1;
    const uint8_t P = 0xEE; // padding
    struct Case {
        const char* name;
        YuvUpload::Function upload;
        int pitch;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"UYVY", &YuvUpload::PackUyvy, 10, {0xB0, 0x10, 0xC0, 0x11, 0xB1, 0x12, 0xC1, 0x13, P, P,
                                            0xB0, 0x20, 0xC0, 0x21, 0xB1, 0x22, 0xC1, 0x23, P, P}},
        {"YUY2", &YuvUpload::PackYuy2, 10, {0x10, 0xB0, 0x11, 0xC0, 0x12, 0xB1, 0x13, 0xC1, P, P,
                                            0x20, 0xB0, 0x21, 0xC0, 0x22, 0xB1, 0x23, 0xC1, P, P}},
        // Luma rows at pitch 8, then the red-difference row, then the blue-difference row at pitch 4.
        {"YV12", &YuvUpload::CopyYv12, 8, {0x10, 0x11, 0x12, 0x13, P,    P,    P, P, 0x20, 0x21, 0x22, 0x23,
                                           P,    P,    P,    P,    0xC0, 0xC1, P, P, 0xB0, 0xB1, P,    P}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> surface(c.expected.size(), P);
        c.upload(frame.Luma(), frame.Cb(), frame.Cr(), surface.data(), c.pitch, 4, 2);
        EXPECT_EQ(surface, c.expected) << c.name;
    }
}

// Wider rows go 16 pixels at a time: the same bytes as a plain loop.
TEST(YuvUpload, PackedRowsBeyondSixteenPixels) {
    const int width = 40;
    const int height = 4;
    const int pitch = 96;
    const YuvFrame frame = YuvFrames::Random(width, height, 7);
    for (bool lumaFirst : {false, true}) {
        std::vector<uint8_t> surface(size_t(pitch) * height, 0);
        (lumaFirst ? YuvUpload::PackYuy2 : YuvUpload::PackUyvy)(frame.Luma(), frame.Cb(), frame.Cr(), surface.data(),
                                                                pitch, width, height);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; x += 2) {
                const uint8_t y0 = frame.Luma()[row * width + x];
                const uint8_t y1 = frame.Luma()[row * width + x + 1];
                const uint8_t u = frame.Cb()[(row / 2) * (width / 2) + x / 2];
                const uint8_t v = frame.Cr()[(row / 2) * (width / 2) + x / 2];
                const uint8_t* got = surface.data() + row * pitch + x * 2;
                const std::vector<uint8_t> want =
                    lumaFirst ? std::vector<uint8_t>{y0, u, y1, v} : std::vector<uint8_t>{u, y0, v, y1};
                ASSERT_EQ(std::vector<uint8_t>(got, got + 4), want) << (lumaFirst ? "YUY2" : "UYVY") << " " << x;
            }
    }
}
