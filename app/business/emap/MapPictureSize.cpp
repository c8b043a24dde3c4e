/*
 * Checks picture sizes against the bound, before decoding where the header allows it. Load uses
 * WithinBound twice, and TooLargeText words the refusal.
 */
#include "MapPictureSize.h"

#include "CInitLanguage.h"

#include <QImageReader>

namespace MapPictureSize {

QSize Read(const QString& path) {
    QImageReader reader(path);
    // The content decides the format, so a wrong file extension does no harm.
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

bool WithinBound(const QSize& size) {
    // The product is taken in 64 bits so it cannot overflow. 8192 x 4096 just fits; 8192 x 8192
    // passes the side limit but not the pixel limit.
    return size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide &&
           qint64(size.width()) * size.height() <= kMaxPixels;
}

QImage Load(const QString& path, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && !WithinBound(size)) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    QImage picture = reader.read();
    // A header that named no size is held to the bound after decoding.
    if (!picture.isNull() && !WithinBound(picture.size())) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    return picture;
}

QString TooLargeText(const QString& name, const QSize& size) {
    return LanguageText(
               "Tip.The picture %1 is %2 x %3 pixels. A map picture may have at most %4 pixels a side and %5 megapixels.")
        .arg(name)
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxSide)
        .arg(kMaxPixels / (1024 * 1024));
}

} // namespace MapPictureSize
