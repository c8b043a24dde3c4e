#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// How large an e-map picture may be: its size is read from the file's header before anything is
// decoded, and a picture beyond the bound is never decoded (a small file can name a picture that
// takes gigabytes once decoded).
namespace MapPictureSize {

// At most 8192 pixels a side and 32 megapixels (128 MB decoded in 32-bit colour).
constexpr int kMaxSide = 8192;
constexpr qint64 kMaxPixels = 32LL * 1024 * 1024;

// The picture's size as its header says, found by what the file holds; invalid when unreadable.
QSize Read(const QString& path);
bool WithinBound(const QSize& size);
// The picture decoded when it is within the bound; null otherwise, with tooLarge set when the
// bound was the cause.
QImage Load(const QString& path, bool* tooLarge = nullptr);
// The operator's text for a picture beyond the bound: "... name (W x H pixels) ...".
QString TooLargeText(const QString& name, const QSize& size);

} // namespace MapPictureSize
