#pragma once

#include <cstdint>

// MSB-first bit reader that never reads past the end of its buffer: reads beyond it
// return zero bits and mark the reader as overrun.
class CBitReader {
public:
    CBitReader(const unsigned char* data, int size) : m_data(data), m_size(size > 0 ? size : 0) {}

    // The next n bits (n at most 32).
    uint32_t Peek(int n) const;
    uint32_t Read(int n);
    void Skip(int n);
    void ByteAlign() { Skip((8 - static_cast<int>(m_pos % 8)) % 8); }
    // Exp-Golomb codes; a code longer than 32 bits marks the reader overrun.
    uint32_t ReadUE();
    int32_t ReadSE();

    bool Overrun() const { return m_overrun; }
    long long BitsConsumed() const { return m_pos; }
    long long BitsLeft() const { return static_cast<long long>(m_size) * 8 - m_pos; }

private:
    const unsigned char* m_data;
    int m_size;
    long long m_pos = 0;
    bool m_overrun = false;
};
