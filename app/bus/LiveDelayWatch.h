#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Tells how far a live stream lags behind its device. Every key frame's head carries the device's clock
// (whole seconds); its arrival is timed on the caller's steady clock. The quickest arrival seen gives
// the offset between the two clocks on this link; a key frame that arrives more than the limit later
// than that offset allows is behind. A device clock that goes back (set anew) starts the offset again.
// Frames may be fed from more than one thread (an SDK that reconnects a stream delivers on the old and
// the new connection's threads for a moment); Delayed may be read from any.
class LiveDelayWatch {
public:
    static constexpr int64_t kDefaultLimitMs = 5000;

    // The device clock a key frame's head (00 00 01 FD, 16 bytes) carries, as seconds on a plain
    // calendar count; false for any other frame and for a time that is no date.
    static bool KeyFrameClock(const uint8_t* data, int length, int64_t* seconds);

    void SetLimitMs(int64_t ms);
    // Forgets the offset: a new stream starts.
    void Reset();
    // A frame arrived at nowMs. True when it is a key frame and the stream is behind by more than the
    // limit: what waits to be shown before it is older still and may go.
    bool OnFrame(const uint8_t* data, int length, int64_t nowMs);
    // Whether the last key frame came later than the limit allows.
    bool Delayed() const { return m_delayed.load(std::memory_order_relaxed); }

private:
    std::mutex m_lock; // the fields below
    int64_t m_limitMs = kDefaultLimitMs;
    bool m_hasOffset = false;
    int64_t m_offsetMs = 0;  // the smallest arrival minus device clock seen
    int64_t m_lastClock = 0; // device seconds of the last key frame
    std::atomic<bool> m_delayed{false};
};
