#include "SpsReader.h"

#include <cstdint>

namespace {

// Most significant bit first over [data, data + size); every read that would run past the end
// marks the reader failed and yields 0.
class SpsBits {
public:
    SpsBits(const unsigned char* data, int size) : m_data(data), m_bits(static_cast<int64_t>(size) * 8) {}

    bool Failed() const { return m_failed; }

    uint32_t Bits(int n) {
        if (n <= 0)
            return 0;
        if (m_failed || m_pos + n > m_bits) {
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

    // Exp-Golomb code (clause 9.1): z leading zero bits, a 1, z more bits. Codes with more than
    // 31 leading zeros do not fit 32 bits and fail.
    uint32_t Ue() {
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
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
    }

    int32_t Se() {
        const uint32_t k = Ue();
        const int64_t magnitude = (static_cast<int64_t>(k) + 1) / 2;
        return static_cast<int32_t>((k & 1) ? magnitude : -magnitude);
    }

private:
    const unsigned char* m_data;
    int64_t m_bits;
    int64_t m_pos = 0;
    bool m_failed = false;
};

void SkipScalingList(SpsBits& r, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !r.Failed(); ++j) {
        if (next != 0) {
            const int delta = r.Se();
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

bool ParseSps(const unsigned char* nal, int size, int* width, int* height) {
    SpsBits r(nal, size);
    const uint32_t profile = r.Bits(8);
    r.Bits(8);
    r.Bits(8);
    r.Ue();
    if (profile >= 100) {
        const uint32_t chroma = r.Ue();
        if (chroma == 3)
            r.Bits(1);
        r.Ue();
        r.Ue();
        r.Bits(1);
        if (r.Bits(1)) {
            for (int i = 0; i < 8 && !r.Failed(); ++i)
                if (r.Bits(1))
                    SkipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    r.Ue();
    const uint32_t pocType = r.Ue();
    if (pocType == 0) {
        r.Ue();
    } else if (pocType == 1) {
        r.Bits(1);
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        for (uint32_t i = 0; i < cycle && !r.Failed(); ++i)
            r.Se();
    } else if (pocType != 2) {
        return false;
    }
    r.Ue();
    r.Bits(1);
    const uint32_t widthMbs = r.Ue();
    const uint32_t heightUnits = r.Ue();
    const uint32_t frameMbsOnly = r.Bits(1);
    if (!frameMbsOnly)
        r.Bits(1);
    r.Bits(1);
    uint32_t crop[4] = {0, 0, 0, 0};
    if (r.Bits(1))
        for (uint32_t& c : crop)
            c = r.Ue();
    if (r.Failed())
        return false;
    const int64_t w = 16 * (int64_t{widthMbs} + 1) - 2 * (int64_t{crop[0]} + crop[1]);
    const int64_t h = frameMbsOnly ? 16 * (int64_t{heightUnits} + 1) - 2 * (int64_t{crop[2]} + crop[3])
                                   : 32 * (int64_t{heightUnits} + 1) - 4 * (int64_t{crop[2]} + crop[3]);
    if (w < INT32_MIN || w > INT32_MAX || h < INT32_MIN || h > INT32_MAX)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

} // namespace

int ParseSpsSize(const unsigned char* buffer, int length, int* width, int* height) {
    if (!buffer || !width || !height)
        return -1;
    for (int i = 0; i < length - 4; ++i) {
        if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 1 && (buffer[i + 3] & 0x1F) == 7 &&
            ParseSps(buffer + i + 4, length - i - 4, width, height))
            return 1;
    }
    return -1;
}
