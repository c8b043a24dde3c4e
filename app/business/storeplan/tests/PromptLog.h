#pragma once

#include "TipsDlg.h"

#include <QStringList>
#include <QtGlobal>

// Answers every TipsDlg prompt with a fixed answer and keeps what was asked, as "<title>: <text>",
// while it exists.
class PromptLog {
public:
    explicit PromptLog(int answer = 1) {
        s_lines = QStringList();
        TipsDlg::SetTestAnswer(answer);
        m_previous = qInstallMessageHandler(&PromptLog::Handle);
    }
    ~PromptLog() {
        qInstallMessageHandler(m_previous);
        TipsDlg::ClearTestAnswer();
    }
    QStringList Lines() const { return s_lines; }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        static const QString kPrefix = QStringLiteral("TipsDlg: ");
        if (text.startsWith(kPrefix))
            s_lines << text.mid(kPrefix.size());
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};
