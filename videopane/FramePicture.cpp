#include "FramePicture.h"

namespace FramePicture {

QImage Over(ulong buffer, int width, int height, QImage::Format format) {
    if (buffer == 0 || width <= 0 || height <= 0)
        return QImage();
    const int bytes = format == QImage::Format_RGB32 ? 4 : 3;
    // QImage's default row alignment is 4 bytes; the renderer's rows are packed.
    return QImage(reinterpret_cast<const uchar*>(buffer), width, height, width * bytes,
                  bytes == 4 ? QImage::Format_RGB32 : QImage::Format_RGB888);
}

} // namespace FramePicture
