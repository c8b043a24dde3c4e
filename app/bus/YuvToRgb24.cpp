/*
 * Converts a planar 4:2:0 frame to packed RGB, row by row. Run checks the arguments, wraps the
 * planes in Planes and sends inner row pairs to VectorPair, which works on blocks of 16 pixels
 * with SSE2; the other rows and the leftover columns go through ScalarSpan and ConvertPixel. The
 * lookup tables are built on first use and only read afterwards; nothing else is kept between
 * calls.
 */
#include "YuvToRgb24.h"

#include <emmintrin.h>

#include <algorithm>

namespace YuvToRgb24 {

namespace {

// The BT.601 studio-range coefficients scaled by 8192; the luma table carries the rounding half.
struct Tables {
    int y[256];
    int redFromCr[256];
    int greenFromCb[256];
    int greenFromCr[256];
    int blueFromCb[256];

    // Level 16 maps to 0 and 235 to 255: 9535 * 219 + 4096 = 2092261, which shifts right by 13 to
    // 255. Entries below 16 are negative, so clamping waits until the chroma terms are added.
    Tables() {
        for (int i = 0; i < 256; ++i) {
            y[i] = 9535 * (i - 16) + (1 << 12);
            redFromCr[i] = 13074 * (i - 128);
            greenFromCb[i] = 3203 * (i - 128);
            greenFromCr[i] = 6660 * (i - 128);
            blueFromCb[i] = 16531 * (i - 128);
        }
    }
};

const Tables& T() {
    static const Tables tables; // built once per process
    return tables;
}

inline uint8_t Clamp13(int value) {
    return uint8_t(std::clamp(value >> 13, 0, 255));
}

inline uint8_t Avg(uint8_t a, uint8_t b) {
    return uint8_t((a + b + 1) >> 1);
}

// A plane with the vertical smoothing of its inner rows.
struct Plane {
    const uint8_t* data;
    int width;
    int rows;

    // The neighbours are averaged first, as in Smooth16, because rounding depends on the order:
    // above 10, here 20, below 13 gives Avg(10, 13) = 12, then Avg(20, 12) = 16. The outer rows
    // lack a neighbour and stay as they are.
    uint8_t At(int x, int row) const {
        const uint8_t* p = data + size_t(row) * size_t(width) + size_t(x);
        if (row == 0 || row == rows - 1)
            return *p;
        return Avg(*p, Avg(p[-width], p[width]));
    }
};

struct Planes {
    Plane luma;
    Plane cb;
    Plane cr;
    bool hasChroma;

    explicit Planes(const Frame& f)
        : luma{f.luma, f.width, f.height}, cb{f.cb, f.width / 2, f.height / 2}, cr{f.cr, f.width / 2, f.height / 2},
          hasChroma(f.cb && f.cr && f.width >= 2 && f.height >= 2) {}

    // Pixels [from, to) of one row through the tables. Odd sizes reuse the last chroma column and row.
    void ScalarSpan(int row, int from, int to, uint8_t* rgb) const {
        const int chromaRow = std::min(row / 2, cb.rows - 1);
        for (int x = from; x < to; ++x) {
            // At width 5 the chroma plane has 2 columns, so x = 4 is held to column 1. Without
            // chroma the index may be -1, but the plane is not read then and 128 gives grey.
            const int chromaX = std::min(x / 2, cb.width - 1);
            const int u = hasChroma ? cb.At(chromaX, chromaRow) : 128;
            const int v = hasChroma ? cr.At(chromaX, chromaRow) : 128;
            ConvertPixel(luma.At(x, row), u, v, rgb + size_t(x) * 3);
        }
    }
};

inline __m128i Smooth16(const uint8_t* row, int stride) {
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row - stride));
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + stride));
    return _mm_avg_epu8(here, _mm_avg_epu8(above, below));
}

// Loads 8 bytes per row: 16 pixels need no more chroma, and a wider load could run past the plane.
inline __m128i Smooth8(const uint8_t* row, int stride) {
    const __m128i above = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row - stride));
    const __m128i here = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + stride));
    return _mm_avg_epu8(here, _mm_avg_epu8(above, below));
}

// Eight pixels in 16-bit lanes, coefficients scaled by 64 with saturating sums, packed later.
inline void Rgb8(__m128i y, __m128i u, __m128i v, __m128i* r, __m128i* g, __m128i* b) {
    // The largest luma term, 239 * 74 + 32 = 17718, fits a signed 16-bit lane, but with the
    // largest blue term, 127 * 129 = 16383, the sum is 34101. The saturating add stops at 32767,
    // which ends up as 255; a wrapping add would turn bright blue into 0.
    const __m128i luma =
        _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(y, _mm_set1_epi16(16)), _mm_set1_epi16(74)), _mm_set1_epi16(32));
    u = _mm_sub_epi16(u, _mm_set1_epi16(128));
    v = _mm_sub_epi16(v, _mm_set1_epi16(128));
    *r = _mm_srai_epi16(_mm_adds_epi16(luma, _mm_mullo_epi16(v, _mm_set1_epi16(102))), 6);
    *g = _mm_srai_epi16(_mm_subs_epi16(_mm_subs_epi16(luma, _mm_mullo_epi16(u, _mm_set1_epi16(25))),
                                       _mm_mullo_epi16(v, _mm_set1_epi16(52))),
                        6);
    *b = _mm_srai_epi16(_mm_adds_epi16(luma, _mm_mullo_epi16(u, _mm_set1_epi16(129))), 6);
}

// Sixteen pixels of one row from smoothed luma and chroma already doubled to sixteen samples.
inline void Row16(__m128i y, __m128i u, __m128i v, uint8_t* rgb) {
    const __m128i zero = _mm_setzero_si128();
    __m128i r[2], g[2], b[2];
    Rgb8(_mm_unpacklo_epi8(y, zero), _mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(v, zero), &r[0], &g[0], &b[0]);
    Rgb8(_mm_unpackhi_epi8(y, zero), _mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(v, zero), &r[1], &g[1], &b[1]);
    alignas(16) uint8_t red[16], green[16], blue[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(red), _mm_packus_epi16(r[0], r[1]));
    _mm_store_si128(reinterpret_cast<__m128i*>(green), _mm_packus_epi16(g[0], g[1]));
    _mm_store_si128(reinterpret_cast<__m128i*>(blue), _mm_packus_epi16(b[0], b[1]));
    for (int i = 0; i < 16; ++i) {
        rgb[i * 3] = red[i];
        rgb[i * 3 + 1] = green[i];
        rgb[i * 3 + 2] = blue[i];
    }
}

// Rows 2k and 2k+1 of an inner pair: both rows and chroma row k have neighbours above and below.
void VectorPair(const Frame& f, const Planes& planes, int k, uint8_t* rgb) {
    const int chromaWidth = f.width / 2;
    const uint8_t* y0 = f.luma + size_t(2 * k) * size_t(f.width);
    const uint8_t* y1 = y0 + f.width;
    const uint8_t* cb = f.cb + size_t(k) * size_t(chromaWidth);
    const uint8_t* cr = f.cr + size_t(k) * size_t(chromaWidth);
    uint8_t* out0 = rgb + size_t(2 * k) * size_t(f.width) * 3;
    uint8_t* out1 = out0 + size_t(f.width) * 3;
    int x = 0;
    // Since x + 16 <= width, the 8 chroma samples from x / 2 lie within their row too. At width 40
    // the loop stops at x = 32 and the scalar spans finish 8 pixels.
    for (; x + 16 <= f.width; x += 16) {
        const __m128i u8 = Smooth8(cb + x / 2, chromaWidth);
        const __m128i v8 = Smooth8(cr + x / 2, chromaWidth);
        const __m128i u = _mm_unpacklo_epi8(u8, u8);
        const __m128i v = _mm_unpacklo_epi8(v8, v8);
        Row16(Smooth16(y0 + x, f.width), u, v, out0 + size_t(x) * 3);
        Row16(Smooth16(y1 + x, f.width), u, v, out1 + size_t(x) * 3);
    }
    planes.ScalarSpan(2 * k, x, f.width, out0);
    planes.ScalarSpan(2 * k + 1, x, f.width, out1);
}

void Run(const Frame& f, uint8_t* rgb, bool vector) {
    if (!f.luma || !rgb || f.width < 1 || f.height < 1)
        return;
    const Planes planes(f);
    const int pairs = f.height / 2;
    for (int row = 0; row < f.height; ++row) {
        const int k = row / 2;
        // Height 8 has 4 pairs, so k = 1 and 2 (rows 2 to 5) are inner; an odd last row has k =
        // pairs and stays scalar. VectorPair writes both rows on the even one, so the odd one is
        // skipped.
        const bool inner = vector && planes.hasChroma && k >= 1 && k <= pairs - 2;
        if (!inner) {
            planes.ScalarSpan(row, 0, f.width, rgb + size_t(row) * size_t(f.width) * 3);
        } else if (row % 2 == 0) {
            VectorPair(f, planes, k, rgb);
        }
    }
}

} // namespace

// The inputs index the tables unchecked and must lie in 0..255. For 81, 90, 240 the luma term is
// 623871: red adds 13074 * 112 and shifts to 254, while green (-335) and blue (-4307) clamp to 0.
void ConvertPixel(int y, int cb, int cr, uint8_t* rgb) {
    const Tables& t = T();
    const int luma = t.y[y];
    rgb[0] = Clamp13(luma + t.redFromCr[cr]);
    rgb[1] = Clamp13(luma - t.greenFromCb[cb] - t.greenFromCr[cr]);
    rgb[2] = Clamp13(luma + t.blueFromCb[cb]);
}

void Convert(const Frame& frame, uint8_t* rgb) {
    Run(frame, rgb, true);
}

void ConvertScalar(const Frame& frame, uint8_t* rgb) {
    Run(frame, rgb, false);
}

} // namespace YuvToRgb24
