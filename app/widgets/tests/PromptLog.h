#pragma once

#include "CInitLanguage.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The questions the prompt's test seam (TipsDlg::SetTestAnswer) reported while it lives, as
// "title: text".
class PromptLog {
public:
    PromptLog() {
        s_log = this;
        m_previous = qInstallMessageHandler(&PromptLog::Handle);
    }
    ~PromptLog() {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    PromptLog(const PromptLog&) = delete;
    PromptLog& operator=(const PromptLog&) = delete;

    QStringList Take() {
        QStringList taken;
        taken.swap(m_asked);
        return taken;
    }
    // The entry a prompt of the key under the title "System.Prompt" leaves.
    static QString Question(const char* key) {
        const CInitLanguage* language = CInitLanguage::GetInstance();
        return language->GetText(QStringLiteral("System.Prompt")) + QStringLiteral(": ") +
               language->GetText(QLatin1String(key));
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        static const QString prefix = QStringLiteral("TipsDlg: ");
        if (s_log && text.startsWith(prefix))
            s_log->m_asked << text.mid(prefix.size());
        else if (s_log && s_log->m_previous)
            s_log->m_previous(type, context, text);
    }
    static inline PromptLog* s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_asked;
};
