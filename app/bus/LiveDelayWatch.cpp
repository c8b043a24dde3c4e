/*
 * Measures stream lag from the clock in key frames: OnFrame decodes it through KeyFrameClock,
 * subtracts it from the arrival time and compares the result with the smallest difference kept.
 * Other frames return early and leave the last verdict standing.
 */
#include "LiveDelayWatch.h"

#include <QDate>

namespace {
constexpr int kKeyFrameHeaderSize = 16;
constexpr int64_t kSecondsPerDay = 86400;
} // namespace

bool LiveDelayWatch::KeyFrameClock(const uint8_t* data, int length, int64_t* seconds) {
    if (!data || length < kKeyFrameHeaderSize || data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != 0xFD)
        return false;
    // (year - 2000) << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second, little-endian.
    const uint32_t packed =
        uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24;
    // Six bits of year cover 2000 to 2063; a zero month or day fails the validity check below.
    const QDate date(2000 + int(packed >> 26), int(packed >> 22) & 0x0F, int(packed >> 17) & 0x1F);
    const int hour = int(packed >> 12) & 0x1F, minute = int(packed >> 6) & 0x3F, second = int(packed) & 0x3F;
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    *seconds = date.toJulianDay() * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return true;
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
    m_delayed.store(false, std::memory_order_relaxed);
}

bool LiveDelayWatch::OnFrame(const uint8_t* data, int length, int64_t nowMs) {
    int64_t clock = 0;
    if (!KeyFrameClock(data, length, &clock))
        return false;
    const int64_t offset = nowMs - clock * 1000;
    std::lock_guard<std::mutex> lock(m_lock);
    // A new baseline makes the difference below 0, so this frame is never behind. With a baseline
    // of 1000 and a limit of 5000, an offset of 6000 still passes and 6001 is behind.
    if (!m_hasOffset || clock < m_lastClock || offset < m_offsetMs) {
        m_hasOffset = true;
        m_offsetMs = offset;
    }
    m_lastClock = clock;
    const bool behind = offset - m_offsetMs > m_limitMs;
    m_delayed.store(behind, std::memory_order_relaxed);
    return behind;
}
