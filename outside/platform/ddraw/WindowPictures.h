#pragma once

#include "DDrawTypes.h"

#include <QImage>
#include <QPoint>
#include <QSize>

class QWidget;

namespace ddlayer {

// What the layer presented into each window. A picture is recorded on the presenting thread and handed
// to the GUI thread, which shows the newest one over the window (PictureOverlay); pictures that arrive
// faster than the GUI thread shows them are skipped.
class WindowPictures {
public:
    struct Presented {
        QImage picture;   // the part inside the window, null when nothing is shown
        QPoint position;  // its top-left corner in window coordinates
        QSize sourceSize; // size of the surface it was blitted from
        int count = 0;    // pictures presented into the window so far
    };

    // Records the part of source as the window's picture. The pixels are copied into one of two pictures
    // the window keeps, the one the GUI thread is not showing, so that a steady stream of pictures of
    // one size allocates nothing.
    static void Present(HWND window, const QImage& source, const QRect& part, const QPoint& position,
                        const QSize& sourceSize);
    // Takes the window's picture away (its drawing surfaces are gone).
    static void Withdraw(HWND window);
    // A copy of what was last presented into window.
    static Presented Latest(HWND window);
    // The newest picture drawn over a window-sized transparent image: what a viewer of the window sees
    // of the layer's drawing.
    static QImage Composed(HWND window, const QSize& windowSize);
    // The child that shows the window's pictures, null before the first; GUI thread only.
    static QWidget* Overlay(HWND window);

private:
    static void Hand(HWND window);
    static void Show(HWND window);
};

} // namespace ddlayer
