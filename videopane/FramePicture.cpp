#include "FramePicture.h"

namespace FramePicture {

QImage Over(ulong buffer, int width, int height) {
    if (buffer == 0 || width <= 0 || height <= 0)
        return QImage();
    // QImage's default row alignment is 4 bytes; the renderer's rows are packed.
    return QImage(reinterpret_cast<const uchar*>(buffer), width, height, width * 3, QImage::Format_RGB888);
}

} // namespace FramePicture
