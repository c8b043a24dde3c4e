#pragma once

// Builds H.264 sequence parameter sets bit by bit for the tests of the RTP path.

#include <cstdint>
#include <vector>

class TestBitWriter {
public:
    void Bits(uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i)
            Bit((value >> i) & 1);
    }
    void Ue(uint32_t value) {
        const uint64_t v = uint64_t{value} + 1;
        int bits = 0;
        while ((v >> bits) > 1)
            ++bits;
        Bits(0, bits);
        Bits(v, bits + 1);
    }
    void Se(int32_t value) {
        Ue(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * int64_t{value}));
    }
    // rbsp_stop_one_bit and alignment.
    std::vector<uint8_t> Finish() {
        Bit(1);
        while (m_count % 8)
            Bit(0);
        return m_bytes;
    }
    int BitCount() const { return m_count; }

private:
    void Bit(int b) {
        if (m_count % 8 == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_count % 8));
        ++m_count;
    }
    std::vector<uint8_t> m_bytes;
    int m_count = 0;
};

struct SpsShape {
    int profile = 66;
    int widthMbs = 120;
    int heightUnits = 68;
    bool frameMbsOnly = true;
    int crop[4] = {0, 0, 0, 0}; // left, right, top, bottom
    int pocType = 0;
    bool scalingMatrix = false;
};

// The SPS NAL unit, header byte 0x67 included.
// fieldBits receives the bits up to the end of the cropping fields.
inline std::vector<uint8_t> MakeSps(const SpsShape& s, int* fieldBits = nullptr) {
    TestBitWriter w;
    w.Bits(0x67, 8);
    w.Bits(static_cast<uint32_t>(s.profile), 8);
    w.Bits(0, 8);
    w.Bits(40, 8);
    w.Ue(0);
    if (s.profile >= 100) {
        w.Ue(1);
        w.Ue(0);
        w.Ue(0);
        w.Bits(0, 1);
        w.Bits(s.scalingMatrix ? 1 : 0, 1);
        if (s.scalingMatrix) {
            for (int i = 0; i < 8; ++i) {
                const bool present = i == 0 || i == 3 || i == 6;
                w.Bits(present, 1);
                if (!present)
                    continue;
                const int size = i < 6 ? 16 : 64;
                if (i == 3) {
                    // next scale reaches 0 after two values: nothing more is read.
                    w.Se(5);
                    w.Se(-13);
                    continue;
                }
                for (int j = 0; j < size; ++j)
                    w.Se(j % 2 ? -3 : 4);
            }
        }
    }
    w.Ue(0);
    w.Ue(static_cast<uint32_t>(s.pocType));
    if (s.pocType == 0) {
        w.Ue(2);
    } else if (s.pocType == 1) {
        w.Bits(0, 1);
        w.Se(-3);
        w.Se(5);
        w.Ue(3);
        w.Se(1);
        w.Se(-2);
        w.Se(700);
    }
    w.Ue(1);
    w.Bits(0, 1);
    w.Ue(static_cast<uint32_t>(s.widthMbs - 1));
    w.Ue(static_cast<uint32_t>(s.heightUnits - 1));
    w.Bits(s.frameMbsOnly, 1);
    if (!s.frameMbsOnly)
        w.Bits(0, 1);
    w.Bits(1, 1);
    const bool cropping = s.crop[0] || s.crop[1] || s.crop[2] || s.crop[3];
    w.Bits(cropping, 1);
    if (cropping)
        for (int c : s.crop)
            w.Ue(static_cast<uint32_t>(c));
    if (fieldBits)
        *fieldBits = w.BitCount();
    w.Bits(0, 1); // no VUI
    return w.Finish();
}

// Start code and NAL unit, as the depacketiser hands it to the reader.
inline std::vector<uint8_t> WithStartCode(const std::vector<uint8_t>& nal) {
    std::vector<uint8_t> out{0, 0, 0, 1};
    out.insert(out.end(), nal.begin(), nal.end());
    return out;
}
