#pragma once

#include "DDrawTypes.h"
#include "YuvFrames.h"

#include <QImage>
#include <QWidget>

// A top-level window whose client area is one child widget, the surface a renderer draws into.
struct RenderWindow {
    QWidget window;
    QWidget* surface;

    explicit RenderWindow(const QRect& geometry, bool show = true);
    ddlayer::HWND Hwnd() const { return surface->winId(); }
    // Lets queued geometry and pictures arrive.
    static void Settle();
};

namespace RenderPictures {

// The colour of the layer's latest picture for window at (x, y) of the window, invalid when none covers it.
QColor Presented(ddlayer::HWND window, const QSize& windowSize, int x, int y);
// Pixels of a packed 24-bit RGB buffer.
QColor Rgb24At(const uint8_t* buffer, int width, int x, int y);
// Pixels of a buffer of 32-bit words 0xffRRGGBB; invalid where the top byte is not 0xff.
QColor Rgb32At(const uint8_t* buffer, int width, int x, int y);
// True when any pixel of image is pure green (the overlay colour).
bool HasGreen(const QImage& image);

} // namespace RenderPictures
