#pragma once

#include <QByteArray>
#include <QMap>

#include <cstdint>

// How soon the reconnect pass may open a live channel again whose stream keeps breaking: a stream that
// ends (breaks off, stalls, or its open fails) within kShortLivedMs of being opened counts as a failed
// open, and the channel waits 1, 15, 20, 30, 45 and from then on 60 s before its next open, as a lost
// device's logins do; a stream that ran longer starts again from no failure. Times are milliseconds of
// the caller's steady clock. Not thread-safe: the caller locks.
class ReopenBackOff {
public:
    static constexpr int64_t kShortLivedMs = 10000;

    // Whether the channel may be opened at nowMs.
    bool Due(const QByteArray& channel, int64_t nowMs) const;
    // The channel's stream opened at nowMs (the failures it ends, once it runs long, TakeRecovered tells).
    void Opened(const QByteArray& channel, int64_t nowMs);
    // The channel's stream ended at nowMs, or its open failed (failedOpen): the failures in a row so far,
    // 0 when it had run long enough not to count.
    int Ended(const QByteArray& channel, int64_t nowMs, bool failedOpen);
    // The channels whose streams have run kShortLivedMs since their last open after failing at least
    // twice in a row, with the failures they ended; every channel that ran so long is forgotten.
    QMap<QByteArray, int> TakeRecovered(int64_t nowMs);
    // Whether a channel that failed at least twice runs now: TakeRecovered will have something to tell.
    bool Watching() const;
    int Failures(const QByteArray& channel) const { return m_channels.value(channel).failures; }
    void Forget(const QByteArray& channel) { m_channels.remove(channel); }

    // The wait after the given number of failures in a row.
    static int64_t WaitMs(int failures);

private:
    struct State {
        int failures = 0;
        int64_t openedMs = -1; // -1: not running
        int64_t dueMs = 0;
    };
    QMap<QByteArray, State> m_channels;
};
