/*
 * Resolves a path, reads the four version numbers stamped in that file and joins them to a name.
 */
#include "VersionInfoReader.h"

#include "AppPaths.h"
#include "VersionNote.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {
// A bare file name is looked up in the program folder.
QString ProgramFile(const QString& path) {
    // A relative path with a slash is kept as given, so it resolves against the working directory.
    if (QFileInfo(path).isAbsolute() || path.contains(QLatin1Char('/')))
        return path;
    return AppPaths::ProgramFolder() + QLatin1Char('/') + path;
}
} // namespace

QString VersionInfoReader(const QString& name, const QString* path) {
    const QString file = path ? ProgramFile(*path) : QCoreApplication::applicationFilePath();
    uint16_t v[4] = {};
    if (!VersionNote::Read(QFile::encodeName(file).constData(), v))
        return QString();
    const QString shown = path ? name : QFileInfo(file).fileName();
    // The name is joined after the arg calls, so a "%1" inside it is not replaced.
    return shown + QStringLiteral("\t%1.%2.%3.%4\r\n").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}
