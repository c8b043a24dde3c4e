/*
 * Sets up a window with one surface widget for renderer tests, and reads pixels back from composed
 * pictures or raw packed buffers. An invalid QColor stands for a pixel that is not opaque.
 */
#include "RenderFixture.h"

#include <cstring>

#include "WindowPictures.h"

#include <QCoreApplication>
#include <QTest>

RenderWindow::RenderWindow(const QRect& geometry, bool show) {
    window.setGeometry(geometry);
    surface = new QWidget(&window);
    surface->setGeometry(0, 0, geometry.width(), geometry.height());
    // Asking for the id makes Qt create the native window that Hwnd() names.
    surface->winId();
    if (show) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the test window was not exposed");
    }
    Settle();
}

void RenderWindow::Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

namespace RenderPictures {

QColor Presented(ddlayer::HWND window, const QSize& windowSize, int x, int y) {
    const QImage composed = ddlayer::WindowPictures::Composed(window, windowSize);
    const QColor c = composed.pixelColor(x, y);
    return c.alpha() == 255 ? QColor(c.red(), c.green(), c.blue()) : QColor();
}

QColor Rgb24At(const uint8_t* buffer, int width, int x, int y) {
    // Rows follow each other without padding: at width 90, pixel (89, 69) starts at byte 18897.
    const uint8_t* p = buffer + (size_t(y) * width + x) * 3;
    return QColor(p[0], p[1], p[2]);
}

QColor Rgb32At(const uint8_t* buffer, int width, int x, int y) {
    uint32_t word;
    // Copied bytewise, so the buffer need not be aligned for 32-bit reads.
    std::memcpy(&word, buffer + (size_t(y) * width + x) * 4, sizeof word);
    if (word >> 24 != 0xff)
        return QColor();
    return QColor::fromRgb(QRgb(word));
}

bool HasGreen(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 255, 0))
                return true;
    return false;
}

} // namespace RenderPictures
