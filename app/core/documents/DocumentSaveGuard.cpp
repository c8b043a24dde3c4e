/*
 * Keeps a badly loaded file from being overwritten without a copy and words the messages about it.
 * NoteLoad sets m_damaged after a load, and BeforeSave, called ahead of the write, refuses the
 * save or copies the file aside and clears the flag. Its refusal is kept in m_refusal for
 * WhyNotSaved and NotSavedText. TellUnreadable works apart from the single guards, on a set of
 * paths shared by the whole process.
 */
#include "DocumentSaveGuard.h"

#include "CInitLanguage.h"
#include "CommonHelpers.h"
#include "UserPrompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace {
QMutex g_toldLock;
QSet<QString> g_told;
} // namespace

void DocumentSaveGuard::NoteLoad(const QByteArray& path, int result) {
    // The flag is set anew by each load, so a clean one lifts earlier damage. With result -102 it
    // depends on the disk: an existing file counts as damaged, a missing one does not, and its
    // first save goes through.
    m_damaged = result != 0 && result != -101 && QFile::exists(QString::fromUtf8(path));
}

bool DocumentSaveGuard::BeforeSave(const QByteArray& path, bool hasContent) {
    // Cleared first, so that a write failing later is not explained by the refusal of an earlier
    // save.
    m_refusal = Refusal::None;
    if (!m_damaged)
        return true;
    // Refused before the copy step, so an existing .bad file stays as it is and m_damaged remains
    // set for the next attempt.
    if (!hasContent) {
        m_refusal = Refusal::NothingRead;
        return false;
    }
    const QString file = QString::fromUtf8(path);
    const QString aside = file + QStringLiteral(".bad");
    // QFile::copy does not overwrite, so a .bad file left from earlier damage has to go first. If
    // the damaged file itself has vanished since the load, there is nothing to copy and the save
    // goes on.
    QFile::remove(aside);
    if (QFile::exists(file) && !QFile::copy(file, aside)) {
        m_refusal = Refusal::NotKeptAside;
        return false;
    }
    // From here on the file counts as replaced: were the flag left set, the next save would copy
    // the newly written file over the damaged copy.
    m_damaged = false;
    return true;
}

QString DocumentSaveGuard::WhyNotSaved(const QByteArray& path) const {
    CInitLanguage* language = CInitLanguage::GetInstance();
    const QString file = QString::fromUtf8(path);
    // This refusal does not depend on the disk, so it is answered before the folder and file are
    // looked at. NotKeptAside comes last instead, because a read-only folder or a full disk tells
    // more about why the copy failed.
    if (m_refusal == Refusal::NothingRead)
        return language->GetText(QStringLiteral("System.it could not be read, and nothing of it is shown to save"));
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    // What keeps the file from being written is looked for after the fact: the write itself only says
    // that it failed.
    if (!folder.isDir())
        return language->GetText(QStringLiteral("System.its folder does not exist"));
    if (!folder.isWritable())
        return language->GetText(QStringLiteral("System.its folder cannot be written"));
    if (info.isDir())
        return language->GetText(QStringLiteral("System.a folder of that name takes its place"));
    if (info.exists() && !info.isWritable())
        return language->GetText(QStringLiteral("System.the file cannot be written"));
    if (CheckFreeDiskSpace(folder.absoluteFilePath(), 0) == -2)
        return language->GetText(QStringLiteral("System.the disk is full"));
    if (m_refusal == Refusal::NotKeptAside)
        return language->GetText(QStringLiteral("System.its damaged copy could not be kept as %1"))
            .arg(QDir::toNativeSeparators(file + QStringLiteral(".bad")));
    return language->GetText(QStringLiteral("System.it could not be written"));
}

QString DocumentSaveGuard::NotSavedText(const QByteArray& path) const {
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(QString::fromUtf8(path)));
    return CInitLanguage::GetInstance()
        ->GetText(QStringLiteral("System.The settings could not be saved to %1: %2."))
        .arg(shown, WhyNotSaved(path));
}

void DocumentSaveGuard::TellUnreadable(const QString& path, bool partlyRead) {
    // The cleaned path is the key, so "a/../b.xml" and "b.xml" are told once between them.
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(path));
    {
        QMutexLocker lock(&g_toldLock);
        if (g_told.contains(shown))
            return;
        // Entered before the prompt is shown, and the lock is dropped as well: a repeated load
        // during the prompt stays silent, and other threads do not wait for the operator.
        g_told.insert(shown);
    }
    qDebug("%s could not be read; the next save keeps it as %s.bad", qPrintable(shown), qPrintable(shown));
    CInitLanguage* language = CInitLanguage::GetInstance();
    const char* const partly =
        "System.The file %1 is damaged: what lies before the damage is shown, and the file is kept unchanged.";
    const char* const unread = "System.The file %1 could not be read and is kept unchanged.";
    UserPrompt::Show(language->GetText(QLatin1String(partlyRead ? partly : unread)).arg(shown),
                     language->GetText(QStringLiteral("System.Prompt")), true, 0);
}

void DocumentSaveGuard::ForgetTold() {
    QMutexLocker lock(&g_toldLock);
    g_told.clear();
}
