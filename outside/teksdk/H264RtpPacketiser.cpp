/*
 * Splits one access unit into NAL units and wraps each in RTP packets: STAP-A where the options
 * ask for it, a single NAL unit packet where the unit fits, otherwise FU-A fragments. Packetise
 * drives the work, calling SplitAnnexB first and then Header once per packet. Header advances
 * m_sequence, so packets must be built in sending order, and numbering runs on from one access
 * unit to the next.
 */
#include "H264RtpPacketiser.h"

#include <algorithm>

H264RtpPacketiser::H264RtpPacketiser(const Options& options) : m_options(options), m_sequence(options.firstSequence) {}

std::vector<std::vector<uint8_t>> H264RtpPacketiser::SplitAnnexB(const uint8_t* data, size_t length) {
    std::vector<std::vector<uint8_t>> units;
    size_t i = 0;
    size_t start = SIZE_MAX;
    // Written as i + 3 <= length because length - 3 would wrap around for buffers shorter than
    // three bytes.
    while (i + 3 <= length) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX) {
                // Zeros before a start code are not part of the unit: in 00 00 00 01 the match
                // begins at the second zero, and the first is trimmed here.
                size_t end = i;
                while (end > start && data[end - 1] == 0)
                    --end;
                units.emplace_back(data + start, data + end);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != SIZE_MAX && start < length)
        units.emplace_back(data + start, data + length);
    return units;
}

H264RtpPacketiser::Packet H264RtpPacketiser::Header(uint32_t ticks) {
    // Unsigned addition wraps modulo 2^32, as RTP timestamps do; the sequence number likewise goes
    // from 65535 to 0.
    const uint32_t stamp = m_options.firstTimestamp + ticks;
    const uint16_t seq = m_sequence++;
    const uint32_t ssrc = m_options.ssrc;
    return Packet{0x80,
                  static_cast<uint8_t>(m_options.payloadType & 0x7F),
                  static_cast<uint8_t>(seq >> 8),
                  static_cast<uint8_t>(seq),
                  static_cast<uint8_t>(stamp >> 24),
                  static_cast<uint8_t>(stamp >> 16),
                  static_cast<uint8_t>(stamp >> 8),
                  static_cast<uint8_t>(stamp),
                  static_cast<uint8_t>(ssrc >> 24),
                  static_cast<uint8_t>(ssrc >> 16),
                  static_cast<uint8_t>(ssrc >> 8),
                  static_cast<uint8_t>(ssrc)};
}

std::vector<H264RtpPacketiser::Packet> H264RtpPacketiser::Packetise(const uint8_t* annexB, size_t length,
                                                                    uint32_t ticks) {
    const auto units = SplitAnnexB(annexB, length);
    // FU-A spends two payload bytes on its headers, so at least 3 are needed: with 2, chunk below
    // would be 0 and the fragment loop would never advance.
    const size_t maxPayload = static_cast<size_t>(std::max(m_options.maxPayload, 3));
    std::vector<Packet> packets;
    size_t u = 0;
    while (u < units.size()) {
        const auto& nal = units[u];
        const int type = nal.empty() ? 0 : nal[0] & 0x1F;
        const bool parameterSet = type == 7 || type == 8;
        // IDR slices always go alone, so that a receiver sees them as single NAL units or FU-A.
        const bool aggregate =
            parameterSet ? m_options.parameterSetsAsStapA : (m_options.aggregateSmallUnits && type != 5);
        // STAP-A of this unit and the following ones of the same group, as many as fit.
        if (aggregate && !nal.empty()) {
            size_t end = u;
            // Starts at 1 for the STAP-A header byte; each unit then adds two length bytes and
            // itself. Units of 20 and 4 bytes give 1 + 22 + 6 = 29. With a limit of 1400, a unit
            // of 1398 bytes would need 1401, so it falls through to a single NAL unit packet.
            size_t size = 1;
            while (end < units.size() && !units[end].empty()) {
                const int t = units[end][0] & 0x1F;
                if ((t == 7 || t == 8) != parameterSet || t == 5 || size + 2 + units[end].size() > maxPayload)
                    break;
                size += 2 + units[end].size();
                ++end;
            }
            // Parameter sets are aggregated in pairs or more; other units even alone.
            if (end - u >= 2 || (end - u == 1 && !parameterSet)) {
                Packet p = Header(ticks);
                uint8_t nri = 0;
                // The aggregate carries the highest NRI of its units: 0x67 and 0x68 both give
                // 0x60, hence a header byte of 0x78.
                for (size_t k = u; k < end; ++k)
                    nri = std::max<uint8_t>(nri, units[k][0] & 0x60);
                p.push_back(static_cast<uint8_t>(nri | 24));
                for (size_t k = u; k < end; ++k) {
                    p.push_back(static_cast<uint8_t>(units[k].size() >> 8));
                    p.push_back(static_cast<uint8_t>(units[k].size()));
                    p.insert(p.end(), units[k].begin(), units[k].end());
                }
                packets.push_back(std::move(p));
                u = end;
                continue;
            }
        }
        const bool fragmentAnyway = m_options.idrAsFuA && type == 5 && nal.size() > 2;
        if (nal.size() <= maxPayload && !fragmentAnyway) {
            Packet p = Header(ticks);
            p.insert(p.end(), nal.begin(), nal.end());
            packets.push_back(std::move(p));
        } else {
            const uint8_t indicator = static_cast<uint8_t>((nal[0] & 0x60) | 28);
            // A unit that would fit still needs two fragments: start and end never share one.
            const size_t chunk = std::min(maxPayload - 2, nal.size() <= maxPayload ? nal.size() / 2 : SIZE_MAX);
            // Starts at 1 because the NAL header byte is not sent itself: its NRI travels in the
            // indicator and its type in the FU header. An IDR unit of 10 bytes that fits has chunk
            // 5, so its 9 remaining bytes go as 5 and 4, with FU headers 0x85 and 0x45.
            for (size_t at = 1; at < nal.size(); at += chunk) {
                const size_t n = std::min(chunk, nal.size() - at);
                uint8_t fu = static_cast<uint8_t>(type);
                if (at == 1)
                    fu |= 0x80;
                if (at + n == nal.size())
                    fu |= 0x40;
                Packet p = Header(ticks);
                p.push_back(indicator);
                p.push_back(fu);
                p.insert(p.end(), nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n));
                packets.push_back(std::move(p));
            }
        }
        ++u;
    }
    if (!packets.empty())
        packets.back()[1] |= 0x80;
    return packets;
}
