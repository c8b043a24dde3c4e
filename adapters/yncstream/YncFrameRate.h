#pragma once

// The frame rate of a stream estimated from its frames' 90 kHz timestamps, every ten frames.

#include <cstdint>

class YncFrameRate {
public:
    int FrameRate() const { return m_frameRate; }
    // Counts a frame with timestamp t (90 kHz ticks).
    void Update(uint32_t t);

private:
    int m_frameRate = 25;
    uint32_t m_reference = 0;
    int m_count = 0; // frames since the reference
};
