#pragma once

#include <cstdint>

// Reads fields most significant bit first from [data, data + size): fixed-width fields and the
// Exp-Golomb codes ue(v) and se(v) of H.264. A read that would run past the end, or a code with
// more than 31 leading zero bits, marks the reader failed and yields 0.
class SpsBitReader {
public:
    SpsBitReader(const unsigned char* data, int size);

    bool Failed() const { return m_failed; }
    int64_t Position() const { return m_pos; }
    uint32_t Bits(int n);
    uint32_t Ue();
    int32_t Se();

private:
    const unsigned char* m_data;
    int64_t m_bits;
    int64_t m_pos = 0;
    bool m_failed = false;
};
