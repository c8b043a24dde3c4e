#pragma once

#include <QImage>

// Frame pictures of the video surfaces and areas: views of a renderer's buffer, never copies.
namespace FramePicture {

// A picture of width x height pixels of packed RGB at address buffer, rows without padding: 24-bit
// (Qt's RGB888, 3 bytes a pixel) or 32-bit words 0xffRRGGBB (Qt's RGB32); a null picture for address 0
// or an empty size. The renderer keeps the buffer alive and unchanged while the picture is painted,
// until it hands over address 0.
QImage Over(ulong buffer, int width, int height, QImage::Format format = QImage::Format_RGB888);

} // namespace FramePicture
