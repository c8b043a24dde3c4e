#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Tells how far a live stream lags behind its device, two ways:
// - by the device's clock, which every key frame's head carries (whole seconds): its arrival is timed on
//   the caller's steady clock, the quickest arrival seen gives the offset between the two clocks on this
//   link, and a key frame that arrives more than the limit later than that offset allows is behind. A
//   device clock that goes back (set anew) starts the offset again.
// - by the arrival rate, for the SDKs that stamp key frames with the client's own time on arrival (so
//   their clock never falls behind): each video frame is credited with a quarter more than its share of
//   a second at the frame rate the key frame heads give, and the stream is behind once its arrivals fall
//   more than the limit behind those credits (the quickest again gives the offset). A stream keeps up as
//   long as four frames in five arrive on time; without a frame rate nothing is judged this way. Frames
//   that never came (a device skips what a slow link cannot carry) are forgiven: no more than half a
//   second past the limit is remembered, so a stream back at full rate is in time again within seconds.
//   A pause of the device (no video frame for more than a second) is credited: the pictures after it
//   are judged by the lag they have, not by how long the pause lasted.
// The stream is delayed when either says so. Frames may be fed from more than one thread (an SDK that
// reconnects a stream delivers on the old and the new connection's threads for a moment); Delayed may be
// read from any.
class LiveDelayWatch {
public:
    static constexpr int64_t kDefaultLimitMs = 5000;

    // The device clock a key frame's head (00 00 01 FD, 16 bytes) carries, as seconds on a plain
    // calendar count; false for any other frame and for a time that is no date.
    static bool KeyFrameClock(const uint8_t* data, int length, int64_t* seconds);
    // The frame rate a key frame's head gives (byte 5), 0 when it gives none or one out of reason, and
    // for any other frame.
    static int KeyFrameRate(const uint8_t* data, int length);

    void SetLimitMs(int64_t ms);
    // Forgets the offsets and the frame rate: a new stream starts.
    void Reset();
    // A frame arrived at nowMs. True when it is a key frame and the stream is behind by more than the
    // limit: what waits to be shown before it is older still and may go.
    bool OnFrame(const uint8_t* data, int length, int64_t nowMs);
    // Whether the stream was behind at its last video frame.
    bool Delayed() const { return m_delayed.load(std::memory_order_relaxed); }

private:
    // Both under m_lock; each answers whether its judgement finds the stream behind.
    bool JudgeClock(int64_t clock, int64_t nowMs);
    bool JudgeRate(bool key, int frameRate, int64_t nowMs);

    std::mutex m_lock; // the fields below
    int64_t m_limitMs = kDefaultLimitMs;
    // The device clock's judgement.
    bool m_hasOffset = false;
    int64_t m_offsetMs = 0;  // the smallest arrival minus device clock seen
    int64_t m_lastClock = 0; // device seconds of the last key frame
    bool m_clockBehind = false;
    // The arrival rate's judgement.
    int m_frameRate = 0;        // of the last key frame's head; 0 unknown
    bool m_hasCredit = false;   // a frame since the frame rate became known
    int64_t m_creditUs = 0;     // what the frames since then are credited with
    int64_t m_rateOffsetMs = 0; // the smallest arrival minus credit seen, within the memory above the limit
    int64_t m_lastArrivalMs = 0; // of the last video frame credited
    bool m_rateBehind = false;
    std::atomic<bool> m_delayed{false};
};
