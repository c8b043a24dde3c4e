/*
 * Recolors a 4:2:0 picture in place: luma through a 256-entry table, chroma by rotating and
 * scaling it around 128. Neutral settings return before a writable plane is asked for, so borrowed
 * bytes are not copied.
 */
#include "ColorAdjust.h"

#include <algorithm>
#include <cmath>

namespace velmoplay {

void ColorAdjust::Apply(Picture& picture) const {
    if (IsNeutral() || picture.Empty())
        return;
    uint8_t lumaTable[256];
    for (int v = 0; v < 256; ++v) {
        // Contrast 128 turns 200 into 72 * 2 + 128 = 272, clamped to 255; brightness 128 adds
        // another 128.
        const int adjusted = (v - 128) * contrast / kNeutral + 128 + (brightness - kNeutral) * 2;
        lumaTable[v] = static_cast<uint8_t>(std::clamp(adjusted, 0, 255));
    }
    const size_t lumaSize = size_t(picture.width) * size_t(picture.height);
    uint8_t* luma = picture.Luma();
    for (size_t i = 0; i < lumaSize; ++i)
        luma[i] = lumaTable[luma[i]];
    if (saturation == kNeutral && hue == kNeutral)
        return;
    const double angle = (hue - kNeutral) * M_PI / kNeutral;
    const double gain = double(saturation) / kNeutral;
    // Fixed point with 256 as 1.0, undone by the shift of 8 below; hue 128 is half a turn.
    const int cosine = static_cast<int>(std::lround(std::cos(angle) * gain * 256));
    const int sine = static_cast<int>(std::lround(std::sin(angle) * gain * 256));
    const size_t chromaSize = lumaSize / 4;
    uint8_t* cb = picture.Cb();
    uint8_t* cr = picture.Cr();
    for (size_t i = 0; i < chromaSize; ++i) {
        const int u = cb[i] - 128;
        const int v = cr[i] - 128;
        cb[i] = static_cast<uint8_t>(std::clamp(((u * cosine - v * sine) >> 8) + 128, 0, 255));
        cr[i] = static_cast<uint8_t>(std::clamp(((u * sine + v * cosine) >> 8) + 128, 0, 255));
    }
}

} // namespace velmoplay
