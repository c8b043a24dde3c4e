/*
 * Draws a synthetic video frame into three planes, full-size luma and two half-size chroma planes.
 * The bars, the sweeping block and the lit dots of the text all go through fillRect, so clipping
 * to the frame sits in one place. drawScene comes first for a frame, because it blanks the band.
 * drawBand can then run again and again on the same scene with other labels, since it clears the
 * band before writing and paints nothing below it.
 */
#include "TestPicture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace devsim {

namespace {

// 5x7 glyphs, one byte per row, bit 4 leftmost.
struct Glyph {
    char c;
    uint8_t rows[7];
};

const Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {28, 18, 17, 17, 17, 18, 28}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'F', {31, 16, 16, 30, 16, 16, 16}}, {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}},
    {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}},
    {'X', {17, 17, 10, 4, 10, 17, 17}},  {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},
    {'/', {1, 1, 2, 4, 8, 16, 16}},      {'_', {0, 0, 0, 0, 0, 0, 31}},       {'#', {10, 10, 31, 10, 31, 10, 10}},
};

// Lower case is drawn as capitals. The cast to unsigned char is needed because toupper is
// undefined for negative char values. A character without a glyph, such as a space, gives nullptr.
const uint8_t* glyphRows(char c) {
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return g.rows;
    return nullptr;
}

} // namespace

TestPicture::TestPicture(int width, int height) : m_width(width), m_height(height) {
    // A sixth of the height, at most 48, rounded down to a multiple of 16. Height 576 gives 48,
    // 240 gives 40 and so 32, and 90 gives 15 and so 0, which the next step raises to 16.
    m_band = std::min(48, height / 6) & ~15;
    if (m_band < 16)
        m_band = 16;
    // Luma 16 with chroma 128 is black in video range.
    m_planes[0].assign(static_cast<size_t>(width * height), 16);
    m_planes[1].assign(static_cast<size_t>(width * height / 4), 128);
    m_planes[2].assign(static_cast<size_t>(width * height / 4), 128);
}

void TestPicture::fillRect(int x, int y, int w, int h, uint8_t Y, uint8_t U, uint8_t V) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(m_width, x + w), y1 = std::min(m_height, y + h);
    // The max turns a negative width into 0; converted to size_t it would become a huge length.
    for (int yy = y0; yy < y1; ++yy)
        memset(&m_planes[0][static_cast<size_t>(yy * m_width + x0)], Y, static_cast<size_t>(std::max(0, x1 - x0)));
    // Chroma has half the resolution, so both edges are halved rounding down. A rectangle one
    // pixel wide at x 10 covers no chroma sample (5 to 5), one at x 11 covers one (5 to 6).
    for (int yy = y0 / 2; yy < y1 / 2; ++yy) {
        size_t off = static_cast<size_t>(yy * (m_width / 2) + x0 / 2);
        size_t n = static_cast<size_t>(std::max(0, x1 / 2 - x0 / 2));
        memset(&m_planes[1][off], U, n);
        memset(&m_planes[2][off], V, n);
    }
}

void TestPicture::drawText(int x, int y, int scale, const std::string& text, uint8_t Y) {
    for (char c : text) {
        const uint8_t* rows = glyphRows(c);
        if (rows)
            for (int r = 0; r < 7; ++r)
                for (int b = 0; b < 5; ++b)
                    if (rows[r] & (16 >> b))
                        fillRect(x + b * scale, y + r * scale, scale, scale, Y, 128, 128);
        // Five dot columns and one empty one. The step is taken for unknown characters too, so
        // they leave a gap.
        x += 6 * scale;
        if (x >= m_width)
            break;
    }
}

void TestPicture::drawScene(int64_t n, const std::string& clock) {
    // Background: eight colour bars, then a bar that sweeps left to right, two seconds a sweep.
    static const uint8_t bars[8][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                       {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
    fillRect(0, 0, m_width, m_band, 16, 128, 128);
    int barW = m_width / 8;
    int top = m_band + 8;
    for (int i = 0; i < 8; ++i)
        fillRect(i * barW, top, barW, m_height - top, bars[i][0], bars[i][1], bars[i][2]);
    int sweep = m_width - m_width / 10;
    // Eight pixels a frame. At width 704 the range is 634: frame 79 gives 632, frame 80 gives 6,
    // which the mask rounds to 0.
    int x = static_cast<int>((n * 8) % std::max(1, sweep)) & ~7;
    fillRect(x, top + 8, m_width / 10, m_height / 2 - top, 235, 128, 128);
    int scale = std::max(1, m_height / 144);
    int textW = static_cast<int>(clock.size()) * 6 * scale;
    fillRect(m_width - textW - 16, m_height - 12 * scale - 8, textW + 16, 12 * scale + 8, 16, 128, 128);
    drawText(m_width - textW - 8, m_height - 9 * scale - 4, scale, clock, 235);
}

void TestPicture::drawBand(const std::string& text) {
    fillRect(0, 0, m_width, m_band, 16, 128, 128);
    int scale = std::max(1, (m_band - 8) / 8);
    // At width 704 and scale 5, 30 characters need 900 of 688 pixels, so the scale drops to 3
    // (540). At scale 1 drawText cuts what is still too long.
    while (scale > 1 && static_cast<int>(text.size()) * 6 * scale > m_width - 16)
        --scale;
    drawText(8, (m_band - 7 * scale) / 2, scale, text, 235);
}

} // namespace devsim
