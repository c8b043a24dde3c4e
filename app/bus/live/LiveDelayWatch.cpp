#include "LiveDelayWatch.h"

#include <QDate>

#include <algorithm>

namespace {
constexpr int kKeyFrameHeaderSize = 16;
constexpr int kFrameHeaderSize = 8;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int kMaxFrameRate = 60;
// Each frame counts for 5/4 of its share of a second: a stream whose device sends a little slower than
// its heads say is not taken for one that falls behind.
constexpr int64_t kCreditPerSecondUs = 1250000;
// How far past the limit the arrival rate's judgement remembers a stream's lag. Frames a device skipped
// for a slow link never come, so a lag beyond this is never earned back: a stream at full rate again
// earns a quarter second a second and is in time again within two seconds.
constexpr int64_t kRateMemoryMs = 500;
// No video frame for longer than this (or than three frames' share, at a low rate) is a pause of the
// device: the pictures after it are as late as those before it were, not later by the pause. What the
// pause lasted beyond it is credited as if its frames had come.
constexpr int64_t kPauseMs = 1000;

bool StartsWith(const uint8_t* data, int length, int size, uint8_t kind) {
    return data && length >= size && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == kind;
}
} // namespace

bool LiveDelayWatch::KeyFrameClock(const uint8_t* data, int length, int64_t* seconds) {
    if (!StartsWith(data, length, kKeyFrameHeaderSize, 0xFD))
        return false;
    // (year - 2000) << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second, little-endian.
    const uint32_t packed =
        uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24;
    const QDate date(2000 + int(packed >> 26), int(packed >> 22) & 0x0F, int(packed >> 17) & 0x1F);
    const int hour = int(packed >> 12) & 0x1F, minute = int(packed >> 6) & 0x3F, second = int(packed) & 0x3F;
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    *seconds = date.toJulianDay() * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return true;
}

int LiveDelayWatch::KeyFrameRate(const uint8_t* data, int length) {
    if (!StartsWith(data, length, kKeyFrameHeaderSize, 0xFD))
        return 0;
    return data[5] <= kMaxFrameRate ? data[5] : 0;
}

void LiveDelayWatch::SetLimitMs(int64_t ms) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_limitMs = ms;
}

void LiveDelayWatch::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hasOffset = false;
    m_offsetMs = 0;
    m_lastClock = 0;
    m_clockBehind = false;
    m_frameRate = 0;
    m_hasCredit = false;
    m_creditUs = 0;
    m_rateOffsetMs = 0;
    m_lastArrivalMs = 0;
    m_rateBehind = false;
    m_delayed.store(false, std::memory_order_relaxed);
}

bool LiveDelayWatch::JudgeClock(int64_t clock, int64_t nowMs) {
    const int64_t offset = nowMs - clock * 1000;
    if (!m_hasOffset || clock < m_lastClock || offset < m_offsetMs) {
        m_hasOffset = true;
        m_offsetMs = offset;
    }
    m_lastClock = clock;
    return offset - m_offsetMs > m_limitMs;
}

bool LiveDelayWatch::JudgeRate(bool key, int frameRate, int64_t nowMs) {
    if (key && frameRate != m_frameRate) { // known from here on, or changed: counted afresh
        m_frameRate = frameRate;
        m_hasCredit = false;
    }
    if (m_frameRate == 0)
        return false;
    if (m_hasCredit) {
        m_creditUs += kCreditPerSecondUs / m_frameRate;
        const int64_t pause = std::max<int64_t>(kPauseMs, 3000 / m_frameRate);
        const int64_t gap = nowMs - m_lastArrivalMs;
        if (gap > pause)
            m_creditUs += (gap - pause) * 1000;
    }
    m_lastArrivalMs = nowMs;
    const int64_t offset = nowMs - m_creditUs / 1000;
    if (!m_hasCredit || offset < m_rateOffsetMs) {
        m_hasCredit = true;
        m_rateOffsetMs = offset;
    }
    m_rateOffsetMs = std::max(m_rateOffsetMs, offset - m_limitMs - kRateMemoryMs);
    return offset - m_rateOffsetMs > m_limitMs;
}

bool LiveDelayWatch::OnFrame(const uint8_t* data, int length, int64_t nowMs) {
    const bool key = StartsWith(data, length, kKeyFrameHeaderSize, 0xFD);
    if (!key && !StartsWith(data, length, kFrameHeaderSize, 0xFC))
        return false; // audio and anything else tell nothing of the pictures
    int64_t clock = 0;
    const bool clocked = key && KeyFrameClock(data, length, &clock);
    std::lock_guard<std::mutex> lock(m_lock);
    if (clocked)
        m_clockBehind = JudgeClock(clock, nowMs);
    m_rateBehind = JudgeRate(key, key ? KeyFrameRate(data, length) : 0, nowMs);
    const bool behind = m_clockBehind || m_rateBehind;
    m_delayed.store(behind, std::memory_order_relaxed);
    return key && behind;
}
