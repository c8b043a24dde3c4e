/*
 * Thins out repeated log lines with one map entry per source and kind, guarded by a single mutex.
 * Admit lets the first line through and opens a window, then counts lines inside it; Release
 * removes a source's entries and returns the counts not yet told.
 */
#include "LikeLines.h"

#include <chrono>
#include <iterator>

bool LikeLines::Admit(uint64_t source, const std::string& kind, int64_t nowMs, const std::string& line, int* held) {
    std::lock_guard<std::mutex> guard(m_lock);
    *held = 0;
    const auto key = std::make_pair(source, kind);
    auto it = m_kinds.find(key);
    if (it == m_kinds.end()) {
        if (m_kinds.size() >= m_maxKinds) {
            // Kinds whose window is over and that hold nothing back are forgotten; beyond that, lines pass.
            for (auto old = m_kinds.begin(); old != m_kinds.end();)
                old = nowMs - old->second.windowStart >= m_windowMs && old->second.held == 0 ? m_kinds.erase(old)
                                                                                             : std::next(old);
            if (m_kinds.size() >= m_maxKinds)
                return true;
        }
        m_kinds[key].windowStart = nowMs;
        return true;
    }
    Kind& seen = it->second;
    // The window runs from the last written line, not the last held one, so a steady stream still
    // gets through once per window: with 60000 ms from 0, 59999 is held and 60000 passes.
    if (nowMs - seen.windowStart >= m_windowMs) {
        *held = seen.held;
        seen.windowStart = nowMs;
        seen.held = 0;
        seen.lastHeld.clear();
        return true;
    }
    ++seen.held;
    seen.lastHeld = line;
    return false;
}

std::vector<std::pair<std::string, int>> LikeLines::Release(uint64_t source) {
    std::vector<std::pair<std::string, int>> held;
    std::lock_guard<std::mutex> guard(m_lock);
    // Keys sort by source first and the empty string sorts before other kinds, so this finds the
    // source's first entry.
    for (auto it = m_kinds.lower_bound(std::make_pair(source, std::string()));
         it != m_kinds.end() && it->first.first == source;) {
        if (it->second.held > 0)
            held.emplace_back(it->second.lastHeld, it->second.held);
        it = m_kinds.erase(it);
    }
    return held;
}

int64_t LikeLines::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
