/*
 * Measures UTF-8 bytes, not characters; a cleaned absolute folder may take 255 - 1 - 96 = 158
 * bytes.
 */
#include "StoragePathLimit.h"

#include <QDir>
#include <QFileInfo>

bool StoragePathLimit::PathFits(const QString& path) {
    return path.toUtf8().size() <= kMaxPathBytes;
}

bool StoragePathLimit::FolderFits(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return absolute.toUtf8().size() + 1 + kNameRoom <= kMaxPathBytes;
}
