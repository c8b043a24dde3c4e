#include "DocumentSaveGuard.h"

#include <QFile>
#include <QString>

void DocumentSaveGuard::NoteLoad(const QByteArray& path, int result) {
    m_damaged = result != 0 && result != -101 && QFile::exists(QString::fromUtf8(path));
}

bool DocumentSaveGuard::BeforeSave(const QByteArray& path, bool hasContent) {
    if (!m_damaged)
        return true;
    if (!hasContent)
        return false;
    const QString file = QString::fromUtf8(path);
    const QString aside = file + QStringLiteral(".bad");
    QFile::remove(aside);
    if (QFile::exists(file) && !QFile::copy(file, aside))
        return false;
    m_damaged = false;
    return true;
}
