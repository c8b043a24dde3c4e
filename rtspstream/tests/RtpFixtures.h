#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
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

// The bits of a NAL unit's payload (emulation prevention taken out, the header byte kept), one bit an
// entry, up to its rbsp stop bit; and the way back.
using BitVector = std::vector<unsigned char>;

inline BitVector RbspBits(const Bytes& nal) {
    BitVector bits;
    int zeros = 0;
    for (unsigned char b : nal) {
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        for (int i = 7; i >= 0; --i)
            bits.push_back((b >> i) & 1);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    while (!bits.empty() && bits.back() == 0)
        bits.pop_back();
    if (!bits.empty())
        bits.pop_back(); // the stop bit
    return bits;
}

inline Bytes NalFromBits(BitVector bits) {
    bits.push_back(1);
    while (bits.size() % 8)
        bits.push_back(0);
    Bytes out;
    int zeros = 0;
    for (size_t i = 0; i < bits.size(); i += 8) {
        unsigned char b = 0;
        for (int k = 0; k < 8; ++k)
            b = static_cast<unsigned char>(b << 1 | bits[i + static_cast<size_t>(k)]);
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// Reads a BitVector: fields and Exp-Golomb codes.
class BitCursor {
public:
    explicit BitCursor(const BitVector& bits) : m_bits(bits) {}
    uint32_t Bits(int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = value << 1 | m_bits.at(m_pos++);
        return value;
    }
    uint32_t UE() {
        int zeros = 0;
        while (Bits(1) == 0)
            ++zeros;
        return (1u << zeros) - 1 + Bits(zeros);
    }
    int32_t SE() {
        const uint32_t code = UE();
        return code & 1 ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
    }
    size_t Position() const { return m_pos; }

private:
    const BitVector& m_bits;
    size_t m_pos = 0;
};

inline BitVector UeBits(uint32_t value) {
    BitVector bits;
    const uint64_t code = static_cast<uint64_t>(value) + 1;
    int n = 0;
    while ((code >> n) > 1)
        ++n;
    bits.assign(static_cast<size_t>(n), 0);
    for (int i = n; i >= 0; --i)
        bits.push_back((code >> i) & 1);
    return bits;
}

// The NAL unit with its ue(v) field number index (counted after fixedBits leading bits, the header byte
// included) set to value.
inline Bytes ReplaceUe(const Bytes& nal, int fixedBits, int index, uint32_t value) {
    BitVector bits = RbspBits(nal);
    BitCursor r(bits);
    r.Bits(fixedBits);
    for (int i = 0; i < index; ++i)
        r.UE();
    const size_t from = r.Position();
    r.UE();
    const BitVector code = UeBits(value);
    bits.erase(bits.begin() + static_cast<long>(from), bits.begin() + static_cast<long>(r.Position()));
    bits.insert(bits.begin() + static_cast<long>(from), code.begin(), code.end());
    return NalFromBits(bits);
}

// The ue(v) field number index of a NAL unit, as ReplaceUe counts it.
inline uint32_t ReadUe(const Bytes& nal, int fixedBits, int index) {
    const BitVector bits = RbspBits(nal);
    BitCursor r(bits);
    r.Bits(fixedBits);
    for (int i = 0; i < index; ++i)
        r.UE();
    return r.UE();
}

// libx264 sends its scaling lists in the PPS. This moves them into the SPS (High profile, 4:2:0, the
// PPS with 8x8 transforms), where many cameras send them; the PPS then takes the SPS's lists, so the
// pictures stay the same.
inline std::pair<Bytes, Bytes> MoveScalingListsToSps(const Bytes& sps, const Bytes& pps) {
    BitVector p = RbspBits(pps);
    BitCursor pr(p);
    pr.Bits(8);
    pr.UE(); // pic_parameter_set_id
    pr.UE(); // seq_parameter_set_id
    pr.Bits(2);
    pr.UE(); // num_slice_groups_minus1, 0 for libx264
    pr.UE();
    pr.UE();
    pr.Bits(3);
    pr.SE();
    pr.SE();
    pr.SE();
    pr.Bits(3);
    pr.Bits(1); // transform_8x8_mode_flag
    const size_t flag = pr.Position();
    if (pr.Bits(1) != 1)
        return {sps, pps};
    const size_t listsFrom = pr.Position();
    for (int i = 0; i < 8; ++i) {
        if (!pr.Bits(1))
            continue;
        int last = 8, next = 8;
        for (int j = 0; j < (i < 6 ? 16 : 64) && next != 0; ++j) {
            next = (last + pr.SE() + 256) % 256;
            last = next ? next : last;
        }
    }
    const BitVector lists(p.begin() + static_cast<long>(listsFrom), p.begin() + static_cast<long>(pr.Position()));
    p.erase(p.begin() + static_cast<long>(listsFrom), p.begin() + static_cast<long>(pr.Position()));
    p[flag] = 0;

    BitVector s = RbspBits(sps);
    BitCursor sr(s);
    sr.Bits(32);
    sr.UE();
    sr.UE(); // chroma_format_idc 1
    sr.UE();
    sr.UE();
    sr.Bits(1);
    const size_t seqFlag = sr.Position();
    s[seqFlag] = 1;
    s.insert(s.begin() + static_cast<long>(seqFlag) + 1, lists.begin(), lists.end());
    return {NalFromBits(s), NalFromBits(p)};
}

// The NAL units of an Annex B access unit, without their start codes.
inline std::vector<Bytes> SplitAnnexB(const Bytes& unit) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<Bytes> nals;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : unit.size();
        while (k + 1 < starts.size() && end > starts[k] && unit[end - 1] == 0)
            --end; // the leading zero of a four-byte start code
        nals.emplace_back(unit.begin() + static_cast<long>(starts[k]), unit.begin() + static_cast<long>(end));
    }
    return nals;
}

// Packs access units into RTP packets the way cameras do: parameter sets together in one STAP-A,
// other NAL units alone or, when longer than the payload limit, as FU-A fragments; the marker on the
// last packet of each unit.
class RtpPacketiser {
public:
    explicit RtpPacketiser(size_t maxPayload = 1200, uint16_t firstSequence = 1)
        : m_max(maxPayload), m_seq(firstSequence) {}

    std::vector<Bytes> Packetise(const std::vector<Bytes>& nals, uint32_t ts) {
        std::vector<Bytes> payloads;
        Bytes stap = {0x18};
        for (const Bytes& nal : nals) {
            const int type = nal[0] & 0x1F;
            if (type == 7 || type == 8) {
                stap.push_back(static_cast<unsigned char>(nal.size() >> 8));
                stap.push_back(static_cast<unsigned char>(nal.size()));
                stap.insert(stap.end(), nal.begin(), nal.end());
                continue;
            }
            if (stap.size() > 1) {
                payloads.push_back(stap);
                stap.resize(1);
            }
            if (nal.size() <= m_max) {
                payloads.push_back(nal);
                continue;
            }
            for (size_t at = 1; at < nal.size(); at += m_max - 2) {
                const size_t end = std::min(nal.size(), at + m_max - 2);
                Bytes fu = {static_cast<unsigned char>((nal[0] & 0x60) | 28),
                            static_cast<unsigned char>((at == 1 ? 0x80 : 0) | (end == nal.size() ? 0x40 : 0) |
                                                       (nal[0] & 0x1F))};
                fu.insert(fu.end(), nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(end));
                payloads.push_back(fu);
            }
        }
        if (stap.size() > 1)
            payloads.push_back(stap);
        std::vector<Bytes> packets;
        for (size_t i = 0; i < payloads.size(); ++i)
            packets.push_back(RtpPacket(m_seq++, ts, 96, i + 1 == payloads.size(), payloads[i]));
        return packets;
    }

private:
    size_t m_max;
    uint16_t m_seq;
};
