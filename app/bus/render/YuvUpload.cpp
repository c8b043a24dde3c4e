/*
 * Copies planar 4:2:0 frames without row gaps into surfaces whose rows lie pitch bytes apart. The
 * two interleaved formats share Pack, which picks the chroma row for each luma row and leaves the
 * byte order to PackRow, while CopyYv12 keeps the planes separate. The caller must supply a
 * surface large enough for the chosen layout.
 */
#include "YuvUpload.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace YuvUpload {

namespace {

// Packs one row: 16 pixels per step with byte interleaves, the rest pair by pair. With lumaFirst the
// order is Y U Y V, else U Y V Y.
template <bool lumaFirst> void PackRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        // Eight bytes of each chroma plane become U0 V0 U1 V1 and so on. Interleaving these with
        // 16 luma bytes gives 32 output bytes, pixels 0 to 7 in the low half and 8 to 15 in the
        // high half.
        const __m128i chroma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        __m128i* o = reinterpret_cast<__m128i*>(out + size_t(x) * 2);
        if (lumaFirst) {
            _mm_storeu_si128(o, _mm_unpacklo_epi8(luma, chroma));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(luma, chroma));
        } else {
            _mm_storeu_si128(o, _mm_unpacklo_epi8(chroma, luma));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(chroma, luma));
        }
    }
    // For a width of 22 the vector loop covers pixels 0 to 15 and this one the three pairs from 16
    // to 21.
    for (; x + 1 < width; x += 2) {
        uint8_t* o = out + size_t(x) * 2;
        const uint8_t cb = u[x / 2];
        const uint8_t cr = v[x / 2];
        if (lumaFirst) {
            o[0] = y[x];
            o[1] = cb;
            o[2] = y[x + 1];
            o[3] = cr;
        } else {
            o[0] = cb;
            o[1] = y[x];
            o[2] = cr;
            o[3] = y[x + 1];
        }
    }
}

template <bool lumaFirst>
void Pack(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch, int width,
          int height) {
    const int chromaWidth = width / 2;
    const int chromaRows = height / 2;
    if (chromaWidth < 1 || chromaRows < 1)
        return;
    for (int row = 0; row < height; ++row) {
        // Two luma rows share a chroma row. The limit matters for odd heights: with 5 rows there
        // are 2 chroma rows, and row 4 uses chroma row 1 instead of reading past the plane.
        const size_t chroma = size_t(std::min(row / 2, chromaRows - 1)) * size_t(chromaWidth);
        PackRow<lumaFirst>(luma + size_t(row) * size_t(width), cb + chroma, cr + chroma,
                           surface + size_t(row) * size_t(pitch), width);
    }
}

} // namespace

void PackUyvy(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch, int width,
              int height) {
    Pack<false>(luma, cb, cr, surface, pitch, width, height);
}

void PackYuy2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch, int width,
              int height) {
    Pack<true>(luma, cb, cr, surface, pitch, width, height);
}

void CopyYv12(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch, int width,
              int height) {
    // Copied row by row because the pitch may be larger than the width.
    for (int row = 0; row < height; ++row)
        std::memcpy(surface + size_t(row) * size_t(pitch), luma + size_t(row) * size_t(width), size_t(width));
    const int chromaWidth = width / 2;
    const int chromaPitch = pitch / 2;
    const int chromaRows = height / 2;
    // The red-difference plane comes first. With a pitch of 704 and a height of 480 it starts at
    // byte 337920, its rows are 352 bytes apart, and the blue one follows at 422400.
    uint8_t* red = surface + size_t(pitch) * size_t(height);
    uint8_t* blue = red + size_t(chromaPitch) * size_t(chromaRows);
    for (int row = 0; row < chromaRows; ++row) {
        std::memcpy(red + size_t(row) * size_t(chromaPitch), cr + size_t(row) * size_t(chromaWidth),
                    size_t(chromaWidth));
        std::memcpy(blue + size_t(row) * size_t(chromaPitch), cb + size_t(row) * size_t(chromaWidth),
                    size_t(chromaWidth));
    }
}

} // namespace YuvUpload
