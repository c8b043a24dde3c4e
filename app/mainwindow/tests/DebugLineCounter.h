#pragma once

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

// Counts the debug lines that hold a text while it lives; every line still reaches the handler
// that was installed before.
class DebugLineCounter {
public:
    explicit DebugLineCounter(const char* text) : m_text(QLatin1String(text)) {
        s_counter = this;
        m_previous = qInstallMessageHandler(&DebugLineCounter::Handle);
    }
    ~DebugLineCounter() {
        qInstallMessageHandler(m_previous);
        s_counter = nullptr;
    }
    DebugLineCounter(const DebugLineCounter&) = delete;
    DebugLineCounter& operator=(const DebugLineCounter&) = delete;

    int count = 0;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (s_counter && text.contains(s_counter->m_text))
            ++s_counter->count;
        if (s_counter && s_counter->m_previous)
            s_counter->m_previous(type, context, text);
    }
    static inline DebugLineCounter* s_counter = nullptr;
    QString m_text;
    QtMessageHandler m_previous = nullptr;
};
