/*
 * Fills packed RGB frames from a colour function and finds red message pixels in an image; no
 * state is kept between calls.
 */
#include "PanePixels.h"

namespace PanePixels {

std::vector<uchar> RgbFrame(int width, int height, const std::function<QColor(int x, int y)>& colour) {
    std::vector<uchar> bytes(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = colour(x, y);
            // In a 64-pixel-wide frame, x = 2, y = 1 starts at byte (64 + 2) * 3 = 198.
            uchar* p = &bytes[(size_t(y) * width + x) * 3];
            p[0] = uchar(c.red());
            p[1] = uchar(c.green());
            p[2] = uchar(c.blue());
        }
    return bytes;
}

bool IsRed(const QColor& c) {
    return c.red() >= 128 && c.green() < 64 && c.blue() < 64;
}

QRect RedBox(const QImage& image, QRect area) {
    if (area.isNull())
        area = image.rect();
    // Starts null and stays null when no pixel is red.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsRed(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace PanePixels
