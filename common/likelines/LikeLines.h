#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Keeps a log readable when one source repeats itself: a line of a source like the last one it
// wrote (of the same kind, its format) is held back for a window, and the first one after that window
// tells how many were held back ("... (12 like lines held back)"); what a source still holds back
// when it goes is told then (Release). A source is whatever writes: a decoder, a device. At most
// maxKinds kinds are followed at once over every source; beyond that, lines pass.
class LikeLines {
public:
    static constexpr int64_t kWindowMs = 60000;
    static constexpr size_t kMaxKinds = 512;

    explicit LikeLines(int64_t windowMs = kWindowMs, size_t maxKinds = kMaxKinds)
        : m_windowMs(windowMs), m_maxKinds(maxKinds) {}

    // Whether a line of kind from source at nowMs (a steady clock) is written; *held tells how many
    // like it were held back since the last one written. line is kept for Release.
    bool Admit(uint64_t source, const std::string& kind, int64_t nowMs, const std::string& line, int* held);
    // Forgets the source; the last line held back of each kind it still holds back, with how many.
    std::vector<std::pair<std::string, int>> Release(uint64_t source);

    // The steady clock in milliseconds, for nowMs.
    static int64_t NowMs();

private:
    struct Kind {
        int64_t windowStart = 0;
        int held = 0;
        std::string lastHeld;
    };

    const int64_t m_windowMs;
    const size_t m_maxKinds;
    std::mutex m_lock;
    std::map<std::pair<uint64_t, std::string>, Kind> m_kinds;
};
