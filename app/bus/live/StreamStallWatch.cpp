/*
 * Keeps one entry per stream key, renewed by Stalled or Look when the count changes, from which
 * stall reports and quiet times are worked out.
 */
#include "StreamStallWatch.h"

bool StreamStallWatch::Stalled(const QByteArray& key, uint64_t blocks, int64_t nowMs) {
    const auto found = m_streams.find(key);
    if (found == m_streams.end() || found->second.blocks != blocks) {
        m_streams[key] = Seen{blocks, nowMs, nowMs, nowMs};
        return false;
    }
    if (m_stallMs <= 0 || nowMs - found->second.since < m_stallMs)
        return false;
    // Only since restarts, not moved: at a stall time of 10000 and a count unmoved from 0, reports
    // come at 10000 and 20000, and QuietMs gives 20000 at the second.
    found->second.since = nowMs;
    return true;
}

void StreamStallWatch::Look(const QByteArray& key, uint64_t count, int64_t nowMs, int64_t startMs) {
    const auto found = m_streams.find(key);
    // A stream opened at 1000 and first looked at at 4000 with count 0 is at once quiet for 3000.
    if (found == m_streams.end() || found->second.start != startMs)
        m_streams[key] = Seen{count, nowMs, count == 0 ? startMs : nowMs, startMs};
    else if (found->second.blocks != count)
        found->second = Seen{count, nowMs, nowMs, startMs};
}

int64_t StreamStallWatch::QuietMs(const QByteArray& key, int64_t nowMs) const {
    const auto found = m_streams.find(key);
    return found == m_streams.end() ? 0 : nowMs - found->second.moved;
}

void StreamStallWatch::Retain(const std::set<QByteArray>& open) {
    for (auto it = m_streams.begin(); it != m_streams.end();)
        it = open.count(it->first) != 0 ? std::next(it) : m_streams.erase(it);
}
