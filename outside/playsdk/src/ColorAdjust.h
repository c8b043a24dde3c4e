// Brightness, contrast, saturation and hue of a port, applied to each picture before it is shown.
// Each value runs from 1 to 128; 64 leaves the picture as decoded.
#ifndef VELMO_PLAYSDK_COLORADJUST_H
#define VELMO_PLAYSDK_COLORADJUST_H

#include "Picture.h"

namespace velmoplay {

struct ColorAdjust {
    static constexpr int kNeutral = 64;
    static constexpr int kMin = 1;
    static constexpr int kMax = 128;

    int brightness = kNeutral;
    int contrast = kNeutral;
    int saturation = kNeutral;
    int hue = kNeutral;

    static bool InRange(int value) { return value >= kMin && value <= kMax; }
    bool IsNeutral() const {
        return brightness == kNeutral && contrast == kNeutral && saturation == kNeutral && hue == kNeutral;
    }
    void Apply(Picture& picture) const;
};

} // namespace velmoplay

#endif
