// One live stream of the TEKSDK stand-in as its SDK delivers it: the simulator's private frames
// become single RTP packets (data type 4) with a stream head block (type 1) first and, now and then,
// a block of another kind (type 5). A key frame's SPS and PPS go as a STAP-A and again as single
// NAL units, its IDR slices as FU-A; other units as single NAL units or FU-A by size. The packets
// can be disturbed for tests (TekTestStream).
#pragma once

#include "TEKSDK.h"

#include "H264RtpPacketiser.h"
#include "RtpTestFeeder.h"

#include <cstdint>
#include <vector>

class TekRtpSource {
public:
    struct Block {
        uint32_t type;
        std::vector<uint8_t> data;
    };

    // Every this many pictures a type 5 block goes out, and the marker of a picture's last packet
    // is left off once.
    static constexpr int kOtherBlockEvery = 50;
    static constexpr int kMarkerLeftOffEvery = 9;

    TekRtpSource(const TekTestStream& test, int frameRate);

    // The blocks of one frame of the simulator (private frame format), to be delivered in order.
    void Frame(const uint8_t* frame, size_t size, std::vector<Block>* out);

private:
    // A STAP-A of the access unit's leading SPS and PPS in front of them.
    void AddParameterSetCopy(std::vector<H264RtpPacketiser::Packet>* packets);
    // Sends the whole reorder windows of the pending packets.
    void Send(std::vector<Block>* out);

    H264RtpPacketiser m_packetiser;
    RtpTestFeeder m_feeder;
    uint16_t m_sequence; // the packets' own numbering: the STAP-A copies count too
    int m_window;
    std::vector<H264RtpPacketiser::Packet> m_pending; // shuffled once a window is full
    uint32_t m_ticks = 0, m_tickStep;
    int m_pictures = 0;
    bool m_headSent = false;
};
