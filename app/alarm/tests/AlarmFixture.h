/*
 * Finds, reads and writes whole files for tests; ReadAll returns the same empty array for an empty
 * file and one that can't be opened.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Helpers for tests over the files in fixtures/.
inline QByteArray FixturePath(const char* name) {
    return QByteArray(VELMO_ALARM_FIXTURES_DIR "/") + name;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}
