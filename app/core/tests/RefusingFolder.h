#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// A folder that refuses writes while this lives, keeping the files it held: a read-only bind mount
// of the folder over itself, or a small tmpfs over it holding a copy of its files and filled up
// (every write then fails with ENOSPC). Mounting needs root: elsewhere IsActive() is false and
// Reason() tells why, for the test to skip with. The mount is always undone on destruction.
class RefusingFolder {
public:
    enum Kind { ReadOnly, Full };

    RefusingFolder(const QString& folder, Kind kind) : m_folder(QDir::cleanPath(folder)) {
        if (geteuid() != 0) {
            m_reason = QStringLiteral("not running as root: no read-only or full file system can be mounted");
            return;
        }
        const QByteArray path = QFile::encodeName(m_folder);
        if (kind == ReadOnly) {
            if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
                Fail("bind mount");
                return;
            }
            m_mounted = true;
            if (mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                Fail("read-only remount");
            return;
        }
        // Full: the folder's files, then a filler that takes every block left.
        QMap<QString, QByteArray> files;
        for (const QFileInfo& entry : QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile file(entry.filePath());
            if (file.open(QIODevice::ReadOnly))
                files.insert(entry.fileName(), file.readAll());
        }
        if (mount("tmpfs", path.constData(), "tmpfs", 0, "size=256k") != 0) {
            Fail("tmpfs mount");
            return;
        }
        m_mounted = true;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(m_folder + QLatin1Char('/') + it.key());
            if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
                Fail("copying the folder's files");
                return;
            }
        }
        QFile filler(m_folder + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            Fail("filler");
            return;
        }
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write(block.left(1)) == 1) {
        }
    }
    ~RefusingFolder() {
        if (m_mounted)
            umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    bool IsActive() const { return m_mounted && m_reason.isEmpty(); }
    QString Reason() const { return m_reason; }

private:
    void Fail(const char* step) {
        m_reason = QStringLiteral("%1 failed: %2").arg(QLatin1String(step), QString::fromLocal8Bit(strerror(errno)));
    }

    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};
