#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Checksums that show whether files on disk changed.

// The file's content hash, or "(missing)" when it cannot be read.
inline QByteArray FileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("(missing)");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Names, link targets and file contents of everything below the folder, links not followed.
inline QByteArray TreeHash(const QString& folder) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        hash.addData(path.toUtf8());
        if (info.isSymLink())
            hash.addData(info.symLinkTarget().toUtf8());
        else if (info.isFile())
            hash.addData(FileHash(path));
    }
    return hash.result();
}
