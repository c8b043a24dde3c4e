/*
 * Extracts bit fields and Exp-Golomb codes, most significant bit first. Whatever advances goes
 * through Skip, which marks an overrun but still moves the position.
 */
#include "BitReader.h"

uint32_t CBitReader::Peek(int n) const {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        const long long bit = m_pos + i;
        uint32_t b = 0;
        if (bit < static_cast<long long>(m_size) * 8)
            b = (m_data[bit / 8] >> (7 - bit % 8)) & 1u;
        value = (value << 1) | b;
    }
    return value;
}

uint32_t CBitReader::Read(int n) {
    const uint32_t value = Peek(n);
    Skip(n);
    return value;
}

void CBitReader::Skip(int n) {
    m_pos += n;
    if (m_pos > static_cast<long long>(m_size) * 8)
        m_overrun = true;
}

uint32_t CBitReader::ReadUE() {
    int zeros = 0;
    while (Read(1) == 0) {
        if (m_overrun || ++zeros > 31) {
            m_overrun = true;
            return 0;
        }
    }
    if (zeros == 0)
        return 0;
    // The bits 00101 give zeros = 2 and a suffix of 1, hence 4 - 1 + 1 = 4.
    return static_cast<uint32_t>((static_cast<uint64_t>(1) << zeros) - 1 + Read(zeros));
}

int32_t CBitReader::ReadSE() {
    const uint32_t code = ReadUE();
    // Codes 1, 2, 3, 4 become 1, -1, 2, -2.
    return (code & 1) ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
}
