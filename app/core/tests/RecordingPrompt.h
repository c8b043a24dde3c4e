#pragma once

#include "UserPrompt.h"

#include <QStringList>

// The program's prompt while it lives, for tests: keeps every prompt as "<title>: <text>", marked
// " [OK only]" when Cancel was hidden, and answers with the given answer.
class RecordingPrompt : public UserPrompt {
public:
    explicit RecordingPrompt(int answer = 1) : m_answer(answer) { UserPrompt::Install(this); }
    ~RecordingPrompt() override { UserPrompt::Install(nullptr); }
    RecordingPrompt(const RecordingPrompt&) = delete;
    RecordingPrompt& operator=(const RecordingPrompt&) = delete;

    int ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind) override {
        shown.append(title + QStringLiteral(": ") + text + (hideCancel ? QStringLiteral(" [OK only]") : QString()) +
                     (iconKind == 0 ? QString() : QStringLiteral(" [icon %1]").arg(iconKind)));
        return m_answer;
    }

    QStringList shown;

private:
    const int m_answer;
};
