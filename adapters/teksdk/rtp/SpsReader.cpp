/*
 * Walks a sequence parameter set field by field to reach the picture size. Many fields have
 * variable length, so those of no interest are read too, to keep the position right. ParseSpsSize
 * finds the unit and ParseSps decodes it, writing the outputs only when the whole walk has
 * succeeded.
 */
#include "SpsReader.h"

#include "SpsBitReader.h"

#include <cstdint>

namespace {

// Deltas are read until next becomes 0; from there on the list takes no more bits. The modulo
// keeps next within 0 to 255: 8 - 10 gives 254.
void SkipScalingList(SpsBitReader& r, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !r.Failed(); ++j) {
        if (next != 0) {
            const int delta = r.Se();
            next = static_cast<int>(((int64_t{last} + delta) % 256 + 256) % 256);
        }
        last = next == 0 ? last : next;
    }
}

bool ParseSps(const unsigned char* nal, int size, int* width, int* height) {
    SpsBitReader r(nal, size);
    const uint32_t profile = r.Bits(8);
    r.Bits(8);
    r.Bits(8);
    r.Ue();
    if (profile >= 100) {
        const uint32_t chroma = r.Ue();
        if (chroma == 3)
            r.Bits(1);
        r.Ue();
        r.Ue();
        r.Bits(1);
        if (r.Bits(1)) {
            for (int i = 0; i < 8 && !r.Failed(); ++i)
                if (r.Bits(1))
                    SkipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    r.Ue();
    const uint32_t pocType = r.Ue();
    if (pocType == 0) {
        r.Ue();
    } else if (pocType == 1) {
        r.Bits(1);
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        // A damaged SPS can claim billions of entries; the failure flag ends the loop when the
        // data runs out.
        for (uint32_t i = 0; i < cycle && !r.Failed(); ++i)
            r.Se();
    } else if (pocType != 2) {
        return false;
    }
    r.Ue();
    r.Bits(1);
    const uint32_t widthMbs = r.Ue();
    const uint32_t heightUnits = r.Ue();
    const uint32_t frameMbsOnly = r.Bits(1);
    if (!frameMbsOnly)
        r.Bits(1);
    r.Bits(1);
    uint32_t crop[4] = {0, 0, 0, 0};
    if (r.Bits(1))
        for (uint32_t& c : crop)
            c = r.Ue();
    if (r.Failed())
        return false;
    // 16 pixels per macroblock, less the crop in steps of 2: 120 by 68 macroblocks with a bottom
    // crop of 4 give 1920 by 1080. The 64-bit arithmetic holds even the largest codes.
    const int64_t w = 16 * (int64_t{widthMbs} + 1) - 2 * (int64_t{crop[0]} + crop[1]);
    const int64_t h = frameMbsOnly ? 16 * (int64_t{heightUnits} + 1) - 2 * (int64_t{crop[2]} + crop[3])
                                   : 32 * (int64_t{heightUnits} + 1) - 4 * (int64_t{crop[2]} + crop[3]);
    if (w < INT32_MIN || w > INT32_MAX || h < INT32_MIN || h > INT32_MAX)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

} // namespace

int ParseSpsSize(const unsigned char* buffer, int length, int* width, int* height) {
    if (!buffer || !width || !height)
        return -1;
    for (int i = 0; i < length - 4; ++i) {
        if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 1 && (buffer[i + 3] & 0x1F) == 7 &&
            ParseSps(buffer + i + 4, length - i - 4, width, height))
            return 1;
    }
    return -1;
}
