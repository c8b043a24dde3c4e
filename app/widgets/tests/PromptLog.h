#pragma once

#include "CInitLanguage.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// The questions the prompt's test seam (TipsDlg::SetTestAnswer) reported while it lives, as
// "title: text". Worker threads write debug lines too, so the log is kept under a lock.
class PromptLog {
public:
    PromptLog() {
        std::lock_guard<std::mutex> lock(s_lock);
        s_log = this;
        m_previous = qInstallMessageHandler(&PromptLog::Handle);
    }
    ~PromptLog() {
        std::lock_guard<std::mutex> lock(s_lock);
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    PromptLog(const PromptLog&) = delete;
    PromptLog& operator=(const PromptLog&) = delete;

    QStringList Take() {
        std::lock_guard<std::mutex> lock(s_lock);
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
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_lock);
            if (s_log && text.startsWith(prefix)) {
                s_log->m_asked << text.mid(prefix.size());
                return;
            }
            if (s_log)
                previous = s_log->m_previous;
        }
        if (previous)
            previous(type, context, text);
    }
    static inline std::mutex s_lock;
    static inline PromptLog* s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_asked;
};
