/*
 * Tracks per guard whether the last load found damage, and process-wide which unreadable files
 * were already reported. NoteLoad has to run before BeforeSave for the same document, since the
 * save decision rests on the flag it sets.
 */
#include "DocumentSaveGuard.h"

#include "CInitLanguage.h"
#include "UserPrompt.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>

namespace {
QMutex g_toldLock;
QSet<QString> g_told;
} // namespace

void DocumentSaveGuard::NoteLoad(const QByteArray& path, int result) {
    m_damaged = result != 0 && result != -101 && QFile::exists(QString::fromUtf8(path));
}

bool DocumentSaveGuard::BeforeSave(const QByteArray& path, bool hasContent) {
    if (!m_damaged)
        return true;
    if (!hasContent)
        return false;
    const QString file = QString::fromUtf8(path);
    const QString aside = file + QStringLiteral(".bad");
    // QFile::copy never overwrites, so an older .bad file has to go first.
    QFile::remove(aside);
    if (QFile::exists(file) && !QFile::copy(file, aside))
        return false;
    // Cleared only once the copy exists: after a failed copy the flag stays set, and the next save
    // tries again.
    m_damaged = false;
    return true;
}

void DocumentSaveGuard::TellUnreadable(const QString& path) {
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(path));
    {
        // The lock covers only the set and is released before the prompt, so a prompt left open
        // does not block other threads.
        QMutexLocker lock(&g_toldLock);
        if (g_told.contains(shown))
            return;
        g_told.insert(shown);
    }
    qDebug("%s could not be read; the next save keeps it as %s.bad", qPrintable(shown), qPrintable(shown));
    CInitLanguage* language = CInitLanguage::GetInstance();
    UserPrompt::Show(
        language->GetText(QStringLiteral("System.The file %1 could not be read and is kept unchanged.")).arg(shown),
        language->GetText(QStringLiteral("System.Prompt")), true, 0);
}

void DocumentSaveGuard::ForgetTold() {
    QMutexLocker lock(&g_toldLock);
    g_told.clear();
}
