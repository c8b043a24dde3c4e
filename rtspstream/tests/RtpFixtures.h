#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// An RTP packet: version 2, the given fields, then the payload.
inline Bytes RtpPacket(uint16_t seq, uint32_t ts, int payloadType, bool marker, const Bytes& payload) {
    Bytes p = {0x80,
               static_cast<unsigned char>((marker ? 0x80 : 0) | payloadType),
               static_cast<unsigned char>(seq >> 8),
               static_cast<unsigned char>(seq),
               static_cast<unsigned char>(ts >> 24),
               static_cast<unsigned char>(ts >> 16),
               static_cast<unsigned char>(ts >> 8),
               static_cast<unsigned char>(ts),
               0x11,
               0x22,
               0x33,
               0x44};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Writes bit fields and Exp-Golomb codes, most significant bit first.
class BitWriter {
public:
    void Bits(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_bit == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= static_cast<unsigned char>(0x80 >> m_bit);
            m_bit = (m_bit + 1) % 8;
        }
    }
    void UE(uint32_t value) {
        const uint64_t code = static_cast<uint64_t>(value) + 1;
        int bits = 0;
        while ((code >> bits) > 1)
            ++bits;
        Bits(0, bits);
        Bits(static_cast<uint32_t>(code), bits + 1);
    }
    void SE(int32_t value) { UE(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * value)); }
    // The rbsp stop bit and alignment.
    Bytes Finish() {
        Bits(1, 1);
        while (m_bit != 0)
            Bits(0, 1);
        return m_bytes;
    }

private:
    Bytes m_bytes;
    int m_bit = 0;
};

struct SpsFields {
    int profile = 66;
    int id = 0;
    int pocType = 2;
    int widthMbs = 20;
    int heightMapUnits = 15;
    int frameMbsOnly = 1;
    int cropBottom = 0;
};

// An SPS NAL unit (header byte 0x67 included).
inline Bytes MakeSps(const SpsFields& f) {
    BitWriter w;
    w.Bits(0x67, 8);
    w.Bits(static_cast<uint32_t>(f.profile), 8);
    w.Bits(0, 8);
    w.Bits(30, 8);
    w.UE(static_cast<uint32_t>(f.id));
    if (f.profile >= 100) {
        w.UE(1); // chroma_format_idc
        w.UE(0); // bit depths
        w.UE(0);
        w.Bits(0, 1); // qpprime
        w.Bits(0, 1); // no scaling matrix
    }
    w.UE(0); // log2_max_frame_num_minus4
    w.UE(static_cast<uint32_t>(f.pocType));
    if (f.pocType == 0)
        w.UE(0);
    w.UE(1); // max_num_ref_frames
    w.Bits(0, 1);
    w.UE(static_cast<uint32_t>(f.widthMbs - 1));
    w.UE(static_cast<uint32_t>(f.heightMapUnits - 1));
    w.Bits(static_cast<uint32_t>(f.frameMbsOnly), 1);
    if (!f.frameMbsOnly)
        w.Bits(0, 1);
    w.Bits(1, 1); // direct_8x8_inference
    w.Bits(f.cropBottom ? 1 : 0, 1);
    if (f.cropBottom) {
        w.UE(0);
        w.UE(0);
        w.UE(0);
        w.UE(static_cast<uint32_t>(f.cropBottom));
    }
    w.Bits(0, 1); // no VUI
    return w.Finish();
}

// A PPS NAL unit with the given id.
inline Bytes MakePps(int id) {
    BitWriter w;
    w.Bits(0x68, 8);
    w.UE(static_cast<uint32_t>(id));
    w.UE(0);
    w.Bits(0, 1);
    return w.Finish();
}
