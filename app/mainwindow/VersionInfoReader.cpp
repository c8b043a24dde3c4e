#include "VersionInfoReader.h"

#include "AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
// The longest version record that is read.
constexpr qint64 kMaxVersionBytes = 64;

// Four numbers of 0 to 65535 separated by dots, else false.
bool ParseVersion(const QString& text, quint16 parts[4]) {
    const QStringList fields = text.trimmed().split(QLatin1Char('.'));
    if (fields.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = fields[i].toUInt(&ok);
        if (!ok || value > 0xFFFF)
            return false;
        parts[i] = quint16(value);
    }
    return true;
}

bool ReadFileVersion(const QString& path, quint16 parts[4]) {
    const QString file = QFileInfo(path).isAbsolute() || path.contains(QLatin1Char('/'))
                             ? path
                             : AppPaths::ProgramFolder() + QLatin1Char('/') + path;
    if (!QFileInfo(file).isFile())
        return false;
    QFile record(file + QStringLiteral(".version"));
    if (!record.open(QIODevice::ReadOnly))
        return false;
    return ParseVersion(QString::fromLatin1(record.readLine(kMaxVersionBytes)), parts);
}
} // namespace

QString VersionInfoReader(const QString& name, const QString* path) {
    quint16 v[4] = {};
    QString shown = name;
    if (!path) {
        if (!ParseVersion(QStringLiteral(VELMO_PRODUCT_VERSION), v))
            return QString();
        shown = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    } else if (!ReadFileVersion(*path, v)) {
        return QString();
    }
    return shown + QStringLiteral("\t%1.%2.%3.%4\r\n").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}
