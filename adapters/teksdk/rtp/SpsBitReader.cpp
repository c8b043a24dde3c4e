/*
 * Pulls bits from a borrowed buffer; Se builds on Ue and Ue on Bits, so one failure flag, once
 * set, stops all three.
 */
#include "SpsBitReader.h"

SpsBitReader::SpsBitReader(const unsigned char* data, int size)
    : m_data(data), m_bits(data && size > 0 ? static_cast<int64_t>(size) * 8 : 0) {}

uint32_t SpsBitReader::Bits(int n) {
    if (n <= 0)
        return 0;
    if (m_failed || n > 32 || m_pos + n > m_bits) {
        m_failed = true;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t bit = m_pos + i;
        v = (v << 1) | ((m_data[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    m_pos += n;
    return v;
}

// Example 00101: two zeros, then the two bits 01 behind the 1, give 3 + 1 = 4.
uint32_t SpsBitReader::Ue() {
    int zeros = 0;
    while (!m_failed && Bits(1) == 0) {
        if (++zeros > 31) {
            m_failed = true;
            return 0;
        }
    }
    if (m_failed)
        return 0;
    const uint32_t rest = Bits(zeros);
    if (m_failed)
        return 0;
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
}

// Codes 1, 2, 3, 4 become 1, -1, 2, -2.
int32_t SpsBitReader::Se() {
    const uint32_t k = Ue();
    const int64_t magnitude = (static_cast<int64_t>(k) + 1) / 2;
    return static_cast<int32_t>((k & 1) ? magnitude : -magnitude);
}
