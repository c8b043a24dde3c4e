/*
 * Strips group and other permissions by masking the present ones, so no right is ever added. The
 * tree walk and the folder creation both go through Tighten for each path; the creation mask
 * covers only what the process makes later.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace PrivateFiles {

namespace {
// Qt reports the owner's and the current user's rights as separate flags; without both here, a
// file already private would not compare equal in Tighten.
constexpr QFile::Permissions kOwner =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
} // namespace

bool Tighten(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.exists())
        return false;
    const QFile::Permissions now = QFile::permissions(path);
    const QFile::Permissions wanted = now & kOwner;
    // 0755 becomes 0700 and 0644 becomes 0600; a path already private is not written to.
    return now == wanted || QFile::setPermissions(path, wanted);
}

void RestrictNewFiles() {
    ::umask(S_IRWXG | S_IRWXO);
}

void TightenUserTree(const QString& userRoot) {
    const QDir root(userRoot);
    if (!root.exists())
        return;
    Tighten(userRoot);
    for (const QFileInfo& entry :
         root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            continue;
        Tighten(entry.filePath());
        if (!entry.isDir())
            continue;
        // Without the FollowSymlinks flag the iterator does not descend into linked folders.
        QDirIterator below(entry.filePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (below.hasNext()) {
            below.next();
            if (!below.fileInfo().isSymLink())
                Tighten(below.filePath());
        }
    }
}

bool MakeFolder(const QString& path) {
    QDir().mkpath(path);
    if (!QFileInfo(path).isDir())
        return false;
    Tighten(path);
    return true;
}

} // namespace PrivateFiles
