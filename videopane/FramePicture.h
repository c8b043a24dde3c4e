#pragma once

#include <QImage>

// Frame pictures of the video surfaces and areas: views of a renderer's buffer, never copies.
namespace FramePicture {

// A picture of width x height pixels of packed 24-bit RGB (3 bytes a pixel, rows without padding) at
// address buffer; a null picture for address 0 or an empty size. The renderer keeps the buffer alive
// and unchanged while the picture is painted, until it hands over address 0.
QImage Over(ulong buffer, int width, int height);

} // namespace FramePicture
