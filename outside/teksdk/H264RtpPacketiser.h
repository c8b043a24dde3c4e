#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Turns H.264 access units (Annex B) into RTP packets: a NAL unit that fits goes as a single NAL
// unit packet, a larger one as FU-A fragments, and consecutive parameter sets (SPS, PPS) as one
// STAP-A when that is asked for. The marker bit is set on the last packet of each access unit.
class H264RtpPacketiser {
public:
    struct Options {
        int maxPayload = 1400;
        bool parameterSetsAsStapA = true;
        // Other NAL units (IDR slices excepted) that fit a packet go as STAP-A, as many together as
        // fit.
        bool aggregateSmallUnits = false;
        // IDR slices go as FU-A even when they would fit a packet (in two fragments at least).
        bool idrAsFuA = false;
        uint8_t payloadType = 96;
        uint32_t ssrc = 0x7E57AB1E;
        uint16_t firstSequence = 0;
        uint32_t firstTimestamp = 0;
    };
    using Packet = std::vector<uint8_t>;

    explicit H264RtpPacketiser(const Options& options);

    // The packets of one access unit; timestamp in 90 kHz ticks relative to the first timestamp.
    std::vector<Packet> Packetise(const uint8_t* annexB, size_t length, uint32_t ticks);

    // The NAL units of an Annex B buffer, without start codes.
    static std::vector<std::vector<uint8_t>> SplitAnnexB(const uint8_t* data, size_t length);

private:
    Packet Header(uint32_t ticks);

    Options m_options;
    uint16_t m_sequence;
};
