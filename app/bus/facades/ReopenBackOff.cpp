/*
 * Keeps for each channel its failures in a row, when its running stream opened and when its next
 * open is due. Opened sets the time that Ended and TakeRecovered measure a run against. Ended
 * turns a short run into a wait that Due then enforces, while a long run erases the entry and its
 * count with it.
 */
#include "ReopenBackOff.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr int64_t kWaitsMs[] = {1000, 15000, 20000, 30000, 45000, 60000};
} // namespace

int64_t ReopenBackOff::WaitMs(int failures) {
    const int last = int(std::size(kWaitsMs)) - 1;
    // One failure reads index 0 (1000 ms), six or more read index 5 (60000 ms); the clamp also
    // keeps a count of 0 inside the table.
    return kWaitsMs[std::clamp(failures - 1, 0, last)];
}

bool ReopenBackOff::Due(const QByteArray& channel, int64_t nowMs) const {
    const auto found = m_channels.constFind(channel);
    return found == m_channels.constEnd() || found->failures == 0 || nowMs >= found->dueMs;
}

void ReopenBackOff::Opened(const QByteArray& channel, int64_t nowMs) {
    m_channels[channel].openedMs = nowMs;
}

int ReopenBackOff::Ended(const QByteArray& channel, int64_t nowMs, bool failedOpen) {
    State& state = m_channels[channel];
    const bool shortLived = failedOpen || (state.openedMs >= 0 && nowMs - state.openedMs < kShortLivedMs);
    state.openedMs = -1;
    if (!shortLived) {
        m_channels.remove(channel);
        return 0;
    }
    ++state.failures;
    state.dueMs = nowMs + WaitMs(state.failures);
    return state.failures;
}

QMap<QByteArray, int> ReopenBackOff::TakeRecovered(int64_t nowMs) {
    QMap<QByteArray, int> recovered;
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        if (it->openedMs >= 0 && nowMs - it->openedMs >= kShortLivedMs) {
            if (it->failures >= 2)
                recovered.insert(it.key(), it->failures);
            it = m_channels.erase(it);
        } else {
            ++it;
        }
    }
    return recovered;
}

bool ReopenBackOff::Watching() const {
    for (const State& state : m_channels)
        if (state.openedMs >= 0 && state.failures >= 2)
            return true;
    return false;
}
