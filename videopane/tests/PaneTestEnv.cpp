/*
 * Rebuilds the Resources folder next to the test program's bin folder and writes single files for
 * the tests. Install deletes the old folder before it copies, so nothing an earlier run wrote
 * survives, and it ends the program if the copy fails.
 */
#include "PaneTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDateTime>
#include <QFile>
#include <QTextCodec>

namespace {

bool CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The remainder keeps its leading slash, which requires from to have no trailing one;
        // Install's cleanPath sees to that.
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            return false;
        }
        // QFile::copy carries permissions over, so a read-only source would give a copy that
        // WriteFile cannot open.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    return true;
}

} // namespace

namespace PaneTestEnv {

void Install(const QString& source) {
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QDir(ResourcesDir()).removeRecursively();
    const QString from = source.isEmpty() ? FixtureFile(QStringLiteral("Resources")) : source;
    if (!CopyTree(QDir::cleanPath(from), ResourcesDir()))
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(ResourcesDir()));
}

QString ResourcesDir() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

QString FixtureFile(const QString& relativePath) {
    return QStringLiteral(VIDEOPANE_FIXTURE_DIR "/") + relativePath;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    // Qt keeps parsed settings files by path, size and modification time; two writes of
    // the same size within one clock tick would otherwise read back the first one.
    static QDateTime stamp = QDateTime::currentDateTime();
    // Successive writes are stamped start + 1 s, start + 2 s and so on, whatever the real clock
    // says.
    stamp = stamp.addSecs(1);
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

} // namespace PaneTestEnv
