// The upload functions of the DirectDraw renderer.
#include "YuvUpload.h"
#include "YuvFrames.h"

#include <gtest/gtest.h>

// A 4 x 2 frame into surfaces with padding: every byte, the padding untouched.
TEST(YuvUpload, PackersOnAFourByTwoFrame) {
    YuvFrame frame = YuvFrames::Solid(4, 2, 0, 0, 0);
    // The high digit is the row and the low digit the column, so a misplaced byte in a failure
    // shows where it came from.
    const uint8_t luma[8] = {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23};
    std::copy(luma, luma + 8, frame.Luma());
    // Two samples per chroma plane cover the whole frame: both luma rows share them, which is why
    // B0, B1, C0 and C1 appear in both rows of the packed layouts below.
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
    // A packed row takes 4 * 2 = 8 bytes, so pitch 10 leaves two of padding. The planar case needs
    // 2 * 8 bytes for luma and 4 for each chroma row, 24 in all.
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
        // The surface is filled with the padding value first, so a write past the end of a row
        // shows up in the comparison of the whole buffer.
        std::vector<uint8_t> surface(c.expected.size(), P);
        c.upload(frame.Luma(), frame.Cb(), frame.Cr(), surface.data(), c.pitch, 4, 2);
        EXPECT_EQ(surface, c.expected) << c.name;
    }
}

// Wider rows go 16 pixels at a time: the same bytes as a plain loop.
TEST(YuvUpload, PackedRowsBeyondSixteenPixels) {
    // 40 pixels are two blocks of 16 and a rest of 8, so both the block path and the tail of a row
    // are compared. The pitch of 96 is 16 bytes more than the 80 that a packed row fills.
    const int width = 40;
    const int height = 4;
    const int pitch = 96;
    // The fixed seed keeps the frame the same from run to run, so a failure can be repeated.
    const YuvFrame frame = YuvFrames::Random(width, height, 7);
    for (bool lumaFirst : {false, true}) {
        std::vector<uint8_t> surface(size_t(pitch) * height, 0);
        (lumaFirst ? YuvUpload::PackYuy2 : YuvUpload::PackUyvy)(frame.Luma(), frame.Cb(), frame.Cr(), surface.data(),
                                                                pitch, width, height);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; x += 2) {
                const uint8_t y0 = frame.Luma()[row * width + x];
                const uint8_t y1 = frame.Luma()[row * width + x + 1];
                // Rows 0 and 1 read chroma row 0, rows 2 and 3 read chroma row 1. A step of two
                // pixels uses one sample of each chroma plane.
                const uint8_t u = frame.Cb()[(row / 2) * (width / 2) + x / 2];
                const uint8_t v = frame.Cr()[(row / 2) * (width / 2) + x / 2];
                const uint8_t* got = surface.data() + row * pitch + x * 2;
                const std::vector<uint8_t> want =
                    lumaFirst ? std::vector<uint8_t>{y0, u, y1, v} : std::vector<uint8_t>{u, y0, v, y1};
                ASSERT_EQ(std::vector<uint8_t>(got, got + 4), want) << (lumaFirst ? "YUY2" : "UYVY") << " " << x;
            }
    }
}
