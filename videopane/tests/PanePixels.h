#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>
#include <vector>

// Pixels for the pane tests: frames as a renderer hands them over, and the red of pane messages.
namespace PanePixels {

// width x height pixels of packed 24-bit RGB (3 bytes a pixel, rows without padding), coloured by colour.
std::vector<uchar> RgbFrame(int width, int height, const std::function<QColor(int x, int y)>& colour);

// The red of a message, antialiased edges included.
bool IsRed(const QColor& c);

// The bounding box of the red pixels of image within area (the whole image by default).
QRect RedBox(const QImage& image, QRect area = QRect());

} // namespace PanePixels
