#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Helpers for tests over the files in fixtures/.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

// Copies fixtures/<name> to <dir>/<target> (writable) and returns the target's path as UTF-8.
inline QByteArray CopyFixture(const char* name, const QString& dir, const QString& target) {
    const QString path = QDir(dir).filePath(target);
    QFile::remove(path);
    QFile::copy(QStringLiteral(VELMO_FIXTURES_DIR "/") + QLatin1String(name), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path.toUtf8();
}
