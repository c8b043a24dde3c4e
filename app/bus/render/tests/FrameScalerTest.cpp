// The pane's picture: a frame scaled and converted in one pass at the size it is shown, held against
// libswscale's reference pictures (accurate rounding and full chroma interpolation) of the same frame at
// the same size, and solid colours against BT.601.
#include "FrameScaler.h"
#include "ScalerSetups.h"
#include "YuvFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr size_t kPadding = 64;

// A camera-like picture: soft gradients in all three planes, a few hard-edged blocks, and noise.
YuvFrame CameraLike(int width, int height) {
    YuvFrame f;
    f.width = width;
    f.height = height;
    f.bytes.resize(size_t(width) * height * 3 / 2 + kPadding);
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int v = 16 + 200 * x / width / 2 + 100 * y / height + int((noise >> 16) % 9) - 4;
            if ((x / 64 + y / 48) % 5 == 0)
                v = 220;
            f.Luma()[size_t(y) * width + x] = uint8_t(std::min(235, std::max(16, v)));
        }
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            f.Cb()[size_t(y) * (width / 2) + x] = uint8_t(64 + 128 * x / (width / 2));
            f.Cr()[size_t(y) * (width / 2) + x] = uint8_t(200 - 120 * y / (height / 2));
        }
    return f;
}

// libswscale's picture with accurate rounding and full chroma interpolation, sampled by scaler.
std::vector<uint8_t> Reference(const YuvFrame& f, int width, int height, int scaler) {
    SwsContext* context =
        sws_getContext(f.width, f.height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_RGB24,
                       scaler | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> rgb(size_t(width) * height * 3 + kPadding);
    const uint8_t* planes[4] = {f.Luma(), f.Cb(), f.Cr(), nullptr};
    const int strides[4] = {f.width, f.width / 2, f.width / 2, 0};
    uint8_t* out[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {width * 3, 0, 0, 0};
    sws_scale(context, planes, strides, 0, f.height, out, outStrides);
    sws_freeContext(context);
    return rgb;
}

// Peak signal to noise ratio of two RGB pictures, in dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t bytes) {
    double squares = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 / std::max(1e-9, squares / double(bytes)));
}

// The scaler's picture in either layout, as packed 24-bit RGB; a 32-bit picture must hold 0xff in every
// word's top byte (Qt's RGB32) and is repacked.
std::vector<uint8_t> Scaled(FrameScaler& scaler, const YuvFrame& f, int width, int height,
                            FrameScaler::Pixels pixels = FrameScaler::Pixels::Rgb24) {
    const int bytesPerPixel = FrameScaler::BytesPerPixel(pixels);
    std::vector<uint8_t> out(size_t(width) * height * bytesPerPixel + kPadding, 0);
    EXPECT_TRUE(scaler.Scale(FrameScaler::Frame{f.Luma(), f.Cb(), f.Cr(), f.width, f.height}, out.data(), width, height,
                             width * bytesPerPixel, pixels));
    if (bytesPerPixel == 3)
        return out;
    std::vector<uint8_t> rgb(size_t(width) * height * 3 + kPadding, 0);
    int opaque = 0;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint32_t word;
        std::memcpy(&word, out.data() + i * 4, 4);
        opaque += word >> 24 == 0xff;
        rgb[i * 3] = uint8_t(word >> 16);
        rgb[i * 3 + 1] = uint8_t(word >> 8);
        rgb[i * 3 + 2] = uint8_t(word);
    }
    EXPECT_EQ(opaque, width * height);
    return rgb;
}

// Both layouts, each through the one scaler in turn, so that its kept set-up follows a change of layout.
const FrameScaler::Pixels kLayouts[] = {FrameScaler::Pixels::Rgb24, FrameScaler::Pixels::Rgb32};

struct Sizes {
    int frameWidth, frameHeight, width, height;
};

// Frame and shown sizes: kept, a near miss, a 64-pane cell, a 16-pane cell, odd sizes, enlarged, even
// widths of odd heights.
const Sizes kSizes[] = {
    {704, 576, 704, 576}, {704, 576, 702, 574}, {704, 576, 158, 126},  {704, 576, 318, 238}, {704, 576, 157, 125},
    {352, 288, 701, 575}, {100, 60, 37, 21},    {1280, 720, 640, 360}, {704, 576, 186, 127}, {704, 576, 236, 125},
};

} // namespace

TEST(FrameScaler, MatchesTheReferenceScaling) {
    FrameScaler scaler;
    for (const Sizes& s : kSizes)
        for (const FrameScaler::Pixels pixels : kLayouts) {
            const int bits = pixels == FrameScaler::Pixels::Rgb32 ? 32 : 24;
            SCOPED_TRACE(testing::Message() << s.frameWidth << "x" << s.frameHeight << " shown " << s.width << "x"
                                            << s.height << ", " << bits << "-bit");
            const YuvFrame frame = CameraLike(s.frameWidth, s.frameHeight);
            const std::vector<uint8_t> ours = Scaled(scaler, frame, s.width, s.height, pixels);
            const size_t bytes = size_t(s.width) * s.height * 3;
            // The same sampling with libswscale's accurate arithmetic: only rounding apart.
            const double same = Psnr(ours, Reference(frame, s.width, s.height, SWS_FAST_BILINEAR), bytes);
            // Its full bilinear filter: apart where the fast scaler takes fewer source samples (hard edges
            // and noise when shrinking by more than two), but never by a shifted, swapped or missed plane,
            // row or column, or a wrong colour range, which fall far below.
            const double bilinear = Psnr(ours, Reference(frame, s.width, s.height, SWS_BILINEAR), bytes);
            std::printf("%dx%d shown %dx%d, %d-bit: %.1f dB, %.1f dB\n", s.frameWidth, s.frameHeight, s.width, s.height,
                        bits, same, bilinear);
            EXPECT_GT(same, 40.0);
            EXPECT_GT(bilinear, s.frameWidth > 2 * s.width ? 25.0 : 30.0);
        }
}

TEST(FrameScaler, SolidColoursAsBt601StudioRange) {
    FrameScaler scaler;
    for (const QColor& colour : YuvFrames::BarColours()) {
        int y, cb, cr;
        YuvFrames::Encode(colour, &y, &cb, &cr);
        const QColor expected = YuvFrames::Decode(y, cb, cr);
        for (const Sizes& s : kSizes)
            for (const FrameScaler::Pixels pixels : kLayouts) {
                SCOPED_TRACE(testing::Message() << colour.name().toStdString() << " " << s.width << "x" << s.height
                                                << (pixels == FrameScaler::Pixels::Rgb32 ? ", 32-bit" : ", 24-bit"));
                YuvFrame frame = YuvFrames::Solid(s.frameWidth, s.frameHeight, y, cb, cr);
                frame.bytes.resize(frame.bytes.size() + kPadding);
                const std::vector<uint8_t> rgb = Scaled(scaler, frame, s.width, s.height, pixels);
                // Every corner, the last column and row included.
                for (const auto& [px, py] : {std::pair<int, int>{0, 0},
                                             {s.width - 1, 0},
                                             {0, s.height - 1},
                                             {s.width - 1, s.height - 1},
                                             {s.width / 2, s.height / 2}}) {
                    const uint8_t* p = rgb.data() + (size_t(py) * s.width + px) * 3;
                    EXPECT_TRUE(YuvFrames::Near(QColor(p[0], p[1], p[2]), expected, 3))
                        << px << "," << py << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
                }
            }
    }
}

// A pane of an odd width: libswscale adjusts such a scaler's flags at its set-up, after which its own cache no
// longer recognised it and set up a new one for every frame (some sixty allocations of 150 KB each time). The
// scalers stay while sizes and layout do, and are set up again when they change.
TEST(FrameScaler, SetsUpItsScalersOnlyWhenTheSizesChange) {
    ScalerSetups setups;
    const YuvFrame frame = CameraLike(704, 576);
    const Sizes oddWidths[] = {{704, 576, 425, 270}, {704, 576, 157, 125}, {352, 288, 701, 575}, {704, 576, 235, 131}};
    FrameScaler scaler;
    for (const Sizes& s : oddWidths)
        for (const FrameScaler::Pixels pixels : kLayouts) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height
                                            << (pixels == FrameScaler::Pixels::Rgb32 ? ", 32-bit" : ", 24-bit"));
            const std::vector<uint8_t> first = Scaled(scaler, frame, s.width, s.height, pixels);
            ASSERT_GT(setups.Take(), 0) << "a new size or layout sets a scaler up";
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(Scaled(scaler, frame, s.width, s.height, pixels), first);
            EXPECT_EQ(setups.Take(), 0) << "the frames that follow reuse it";
        }
}

TEST(FrameScaler, RefusesUnusableSizes) {
    FrameScaler scaler;
    YuvFrame frame = YuvFrames::Solid(64, 48, 128, 128, 128);
    std::vector<uint8_t> rgb(64 * 48 * 3 + kPadding);
    const FrameScaler::Frame planes{frame.Luma(), frame.Cb(), frame.Cr(), 64, 48};
    EXPECT_FALSE(scaler.Scale(planes, rgb.data(), 0, 48, 0));
    EXPECT_FALSE(scaler.Scale(planes, rgb.data(), 64, -1, 64 * 3));
    EXPECT_FALSE(scaler.Scale(FrameScaler::Frame{nullptr, frame.Cb(), frame.Cr(), 64, 48}, rgb.data(), 64, 48, 192));
    EXPECT_TRUE(scaler.Scale(planes, rgb.data(), 64, 48, 192));
}
