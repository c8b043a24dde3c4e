/*
 * Builds the prompt for a failed recording from a text and a folder, and has Take hand out each
 * prompt once until Rearm empties the shared set.
 */
#include "RecordFailureNotice.h"

#include <QDir>

#include <cerrno>

void RecordFailureNotice::Rearm() {
    std::lock_guard<std::mutex> locker(m_mutex);
    m_told.clear();
}

QString RecordFailureNotice::Prompt(const QString& text, const QString& folder) {
    return folder.isEmpty() ? text : text + QLatin1Char('\n') + QDir::toNativeSeparators(folder);
}

QString RecordFailureNotice::Take(const QString& text, const QString& folder) {
    const QString prompt = Prompt(text, folder);
    // One lock spans the lookup and the insert, so of two threads bringing the same prompt only
    // one gets it.
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_told.contains(prompt))
        return QString();
    m_told.insert(prompt);
    return prompt;
}

bool RecordFailureNotice::IsNoSpace(int error) {
    return error == ENOSPC || error == EDQUOT;
}

const char* RecordFailureNotice::KeyOf(int error) {
    if (error == ENAMETOOLONG)
        return "Tip.The path is too long!";
    return IsNoSpace(error) ? "Tip.There is no enough disk space!" : "Tip.Open file failed!";
}
