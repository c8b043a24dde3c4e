#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What the first turns of the devices queued together (a sign-in, a site added) came to, for one line
// of the log in place of a line per device: how many logged in, and how many failed for each reason
// with the first few of them named. Not thread-safe: the caller locks.
class LoginTally {
public:
    // Devices named for each reason.
    static constexpr int kNamed = 3;

    void LoggedIn(const QString& name, int64_t nowMs);
    // reason: why it failed, as a device's line tells it ("nothing answered at its address").
    void Failed(const QString& reason, const QString& name, int64_t nowMs);
    bool Empty() const { return m_loggedIn == 0 && m_failed.empty(); }
    // When the first outcome not yet in a line was noted (-1: none).
    int64_t SinceMs() const { return m_sinceMs; }
    // The line of the outcomes noted since the last one (empty: none; a single device's own line when
    // it is the only one), and starts again.
    QString TakeLine();

private:
    struct Reason {
        QString text;
        int count = 0;
        QStringList named;
    };
    void Noted(int64_t nowMs);

    int m_loggedIn = 0;
    QString m_firstLoggedIn;
    std::vector<Reason> m_failed; // in the order first met
    int64_t m_sinceMs = -1;
};
