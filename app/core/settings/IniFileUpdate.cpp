#include "IniFileUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cstdio>

namespace {

// Writes bytes into file (open); false when they did not all reach it.
bool WriteWhole(QFile* file, const QByteArray& bytes) {
    return file->write(bytes) == bytes.size() && file->flush();
}

// The text every value is stored as.
QMap<QString, QString> Texts(const QSettings& settings) {
    QMap<QString, QString> texts;
    for (const QString& key : settings.allKeys())
        texts.insert(key, settings.value(key).toString());
    return texts;
}

} // namespace

IniFileUpdate::IniFileUpdate(const QString& path) : m_path(path), m_copy(path + QStringLiteral(".XXXXXX")) {
    QDir().mkpath(QFileInfo(path).absolutePath()); // as the settings class makes a missing folder
    QFile original(path);
    QByteArray bytes;
    if (original.exists()) {
        if (original.open(QIODevice::ReadOnly))
            bytes = original.readAll();
        m_copied = original.error() == QFileDevice::NoError;
    } else {
        m_copied = true;
    }
    m_copied = m_copied && m_copy.open() && WriteWhole(&m_copy, bytes);
    // Settings files hold secrets (the remembered password and its key): the owner's only, whatever
    // the file allowed before.
    m_copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    m_copy.close();
    // Settings over the copy's name, which no earlier settings object of the process knew.
    m_settings = std::make_unique<QSettings>(m_copy.fileName(), QSettings::IniFormat);
}

IniFileUpdate::~IniFileUpdate() = default;

bool IniFileUpdate::Commit() {
    m_settings->sync();
    const bool written = m_copied && m_settings->status() == QSettings::NoError;
    const QMap<QString, QString> expected = Texts(*m_settings);
    m_settings.reset();
    if (!written || !CopyReadsBack(expected))
        return false;
    return std::rename(QFile::encodeName(m_copy.fileName()).constData(), QFile::encodeName(m_path).constData()) == 0;
}

bool IniFileUpdate::CopyReadsBack(const QMap<QString, QString>& expected) const {
    // Read from a second copy: the settings class keeps what it wrote for the first one's name
    // and would not read that file again.
    QFile copy(m_copy.fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = copy.readAll();
    QTemporaryFile check(m_path + QStringLiteral(".XXXXXX"));
    if (!check.open() || !WriteWhole(&check, bytes))
        return false;
    check.close();
    QSettings readBack(check.fileName(), QSettings::IniFormat);
    return readBack.status() == QSettings::NoError && Texts(readBack) == expected;
}
