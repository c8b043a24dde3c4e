/*
 * Averages the rate over at least ten frame intervals: ten intervals spanning 36000 ticks give
 * 900000 / 36000 = 25, and a result outside 1 to 31 leaves the previous rate standing.
 */
#include "YncFrameRate.h"

void YncFrameRate::Update(uint32_t t) {
    if (m_count <= 0) {
        m_count = 0;
        m_reference = t;
    }
    ++m_count;
    if (m_count <= 10 || t == 0 || t == m_reference)
        return;
    const uint32_t span = t - m_reference;
    const uint32_t ticks = static_cast<uint32_t>(m_count - 1) * 90000u;
    uint32_t estimate = ticks / span;
    if (ticks % span >= span - span / 2) // a remainder of at least half the span rounds up
        ++estimate;
    if (estimate >= 1 && estimate <= 31)
        m_frameRate = static_cast<int>(estimate);
    m_reference = t;
    m_count = 1;
}
