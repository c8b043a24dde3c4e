/*
 * Gathers login outcomes until TakeLine turns them into one line of text and resets the whole
 * object, so each outcome is told once. Failures are grouped by exact reason text, and the time
 * kept is that of the first outcome since the last reset.
 */
#include "LoginTally.h"

#include <algorithm>

void LoginTally::Noted(int64_t nowMs) {
    if (m_sinceMs < 0)
        m_sinceMs = nowMs;
}

void LoginTally::LoggedIn(const QString& name, int64_t nowMs) {
    if (m_loggedIn++ == 0)
        m_firstLoggedIn = name;
    Noted(nowMs);
}

void LoginTally::Failed(const QString& reason, const QString& name, int64_t nowMs) {
    auto it = std::find_if(m_failed.begin(), m_failed.end(), [&](const Reason& r) { return r.text == reason; });
    if (it == m_failed.end()) {
        m_failed.push_back(Reason{reason, 0, {}});
        // push_back may move the elements and leaves the old end iterator invalid, so the new one
        // is looked up again.
        it = std::prev(m_failed.end());
    }
    ++it->count;
    if (it->named.size() < kNamed)
        it->named.append(name);
    Noted(nowMs);
}

QString LoginTally::TakeLine() {
    if (Empty())
        return QString();
    QString line;
    if (m_loggedIn == 1 && m_failed.empty()) {
        line = QStringLiteral("%1 logged in").arg(m_firstLoggedIn);
    } else if (m_loggedIn == 0 && m_failed.size() == 1 && m_failed.front().count == 1) {
        // Both texts go into one arg call, so a "%2" within a device's name is not taken for a
        // placeholder.
        line = QStringLiteral("%1 could not log in: %2; it is tried again in the background")
                   .arg(m_failed.front().named.value(0), m_failed.front().text);
    }
    if (!line.isEmpty()) {
        *this = LoginTally();
        return line;
    }
    int failed = 0;
    QStringList parts;
    if (m_loggedIn > 0)
        parts.append(QStringLiteral("%1 logged in").arg(m_loggedIn));
    for (const Reason& r : m_failed) {
        failed += r.count;
        QString named = r.named.join(QStringLiteral(", "));
        // Five failures with three names kept end in "and 2 more".
        if (r.count > r.named.size())
            named += QStringLiteral(" and %1 more").arg(r.count - r.named.size());
        parts.append(QStringLiteral("%1 did not log in (%2): %3").arg(r.count).arg(r.text, named));
    }
    line = QStringLiteral("logins of %1 devices: %2").arg(m_loggedIn + failed).arg(parts.join(QStringLiteral("; ")));
    if (failed > 0)
        line += QStringLiteral("; those that did not log in are tried again in the background");
    *this = LoginTally();
    return line;
}
