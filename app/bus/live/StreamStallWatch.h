#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <set>

// Notices streams that stopped delivering (the live streams, and a pane's playback): for every open
// stream it keeps the count of data blocks last seen and when that count last changed. A stream whose
// count stays the same for the stall time is stalled; its wait then starts again, so a stream that stays
// silent is reported once per stall time. Times are milliseconds of any steady clock the caller chooses.
class StreamStallWatch {
public:
    // A stream that brought no data this long is told as bringing no pictures, long before it stalls.
    static constexpr int64_t kPicturesStopMs = 2000;

    explicit StreamStallWatch(int64_t stallMs = 10000) : m_stallMs(stallMs) {}

    // 0 or less: nothing is ever stalled.
    void SetStallMs(int64_t ms) { m_stallMs = ms; }
    int64_t StallMs() const { return m_stallMs; }

    // One look at an open stream: key, its data blocks so far and the time now. A stream seen for the
    // first time starts its wait now. True when the count has not moved for the stall time.
    bool Stalled(const QByteArray& key, uint64_t blocks, int64_t nowMs);
    // How long the stream's count had not moved at nowMs, as of its last look (0 for a stream not seen),
    // whatever the stall time and its reports.
    int64_t QuietMs(const QByteArray& key, int64_t nowMs) const;
    // Whether a stream that has shown pictures (blocks not 0) brought none for stopMs as of its last look.
    bool PicturesStopped(const QByteArray& key, uint64_t blocks, int64_t nowMs,
                         int64_t stopMs = kPicturesStopMs) const {
        return blocks != 0 && QuietMs(key, nowMs) >= stopMs;
    }
    // One look at a stream's count that only keeps when the count last moved (QuietMs), never reporting
    // a stall: a stream seen for the first time, or opened anew (another startMs), waits from startMs
    // while its count is 0, else from now.
    void Look(const QByteArray& key, uint64_t count, int64_t nowMs, int64_t startMs);
    // Forgets every stream not in open (closed since the last look).
    void Retain(const std::set<QByteArray>& open);
    int Watched() const { return int(m_streams.size()); }

private:
    struct Seen {
        uint64_t blocks;
        int64_t since; // the wait for the next stall report
        int64_t moved; // the last change of the count
        int64_t start; // the stream's open as Look was told it
    };
    int64_t m_stallMs;
    std::map<QByteArray, Seen> m_streams;
};
