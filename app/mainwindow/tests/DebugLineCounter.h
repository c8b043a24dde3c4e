#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Counts, while it lives, the debug lines that hold each of some texts, and keeps those lines in
// the order they came; every line still reaches the handler that was installed before. One counter
// at a time. Lines come from every thread: one being handled when the counter goes is finished first.
class DebugLineCounter {
public:
    // With infoAndAbove, debug lines are not counted (they are not written at the log's default level).
    explicit DebugLineCounter(const QStringList& texts, bool infoAndAbove = false) : m_infoAndAbove(infoAndAbove) {
        for (const QString& text : texts)
            m_counts.insert(text, 0);
        std::lock_guard<std::mutex> guard(s_lock);
        s_counter = this;
        m_previous = qInstallMessageHandler(&DebugLineCounter::Handle);
    }
    ~DebugLineCounter() {
        std::lock_guard<std::mutex> guard(s_lock);
        qInstallMessageHandler(m_previous);
        s_counter = nullptr;
    }
    DebugLineCounter(const DebugLineCounter&) = delete;
    DebugLineCounter& operator=(const DebugLineCounter&) = delete;

    int Count(const char* text) const {
        std::lock_guard<std::mutex> guard(s_lock);
        return m_counts.value(QLatin1String(text));
    }
    // The lines that held one of the texts, oldest first.
    QStringList Lines() const {
        std::lock_guard<std::mutex> guard(s_lock);
        return m_lines;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& line) {
        std::lock_guard<std::mutex> guard(s_lock);
        DebugLineCounter* counter = s_counter;
        if (!counter)
            return;
        bool kept = false;
        const bool counted = !(counter->m_infoAndAbove && type == QtDebugMsg);
        for (auto it = counter->m_counts.begin(); counted && it != counter->m_counts.end(); ++it) {
            if (!line.contains(it.key()))
                continue;
            ++it.value();
            if (!kept)
                counter->m_lines << line;
            kept = true;
        }
        if (counter->m_previous)
            counter->m_previous(type, context, line);
    }
    static inline std::mutex s_lock; // the counter installed, and what it holds
    static inline DebugLineCounter* s_counter = nullptr;
    QMap<QString, int> m_counts;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    const bool m_infoAndAbove;
};
