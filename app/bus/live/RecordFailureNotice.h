#pragma once

#include <QSet>
#include <QString>

#include <mutex>

// A recording failure is told to the operator once: one prompt, naming the folder, for the first
// failure of a kind after the operator's last recording action, however many panes it refuses or
// ends. Thread-safe.
class RecordFailureNotice {
public:
    // The operator asked for recording: each failure is told again once.
    void Rearm();
    // The prompt (the text, then the folder on a line of its own) when this text and folder were not
    // told since the last Rearm; empty when they were.
    QString Take(const QString& text, const QString& folder);
    // The prompt of a failure in a folder.
    static QString Prompt(const QString& text, const QString& folder);
    // Whether a file's errno means its disk has no room left.
    static bool IsNoSpace(int error);
    // The translation key that tells why a recording's file failed with the errno.
    static const char* KeyOf(int error);

private:
    std::mutex m_mutex;
    QSet<QString> m_told;
};
