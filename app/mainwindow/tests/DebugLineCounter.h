#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Counts, while it lives, the debug lines that hold each of some texts; every line still reaches
// the handler that was installed before. One counter at a time.
class DebugLineCounter {
public:
    explicit DebugLineCounter(const QStringList& texts) {
        for (const QString& text : texts)
            m_counts.insert(text, 0);
        s_counter = this;
        m_previous = qInstallMessageHandler(&DebugLineCounter::Handle);
    }
    ~DebugLineCounter() {
        qInstallMessageHandler(m_previous);
        s_counter = nullptr;
    }
    DebugLineCounter(const DebugLineCounter&) = delete;
    DebugLineCounter& operator=(const DebugLineCounter&) = delete;

    int Count(const char* text) const { return m_counts.value(QLatin1String(text)); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& line) {
        DebugLineCounter* counter = s_counter;
        if (!counter)
            return;
        for (auto it = counter->m_counts.begin(); it != counter->m_counts.end(); ++it) {
            if (line.contains(it.key()))
                ++it.value();
        }
        if (counter->m_previous)
            counter->m_previous(type, context, line);
    }
    static inline DebugLineCounter* s_counter = nullptr;
    QMap<QString, int> m_counts;
    QtMessageHandler m_previous = nullptr;
};
