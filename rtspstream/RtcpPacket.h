#pragma once

#include <cstdint>

// Input of CRtcpPacket::AddReportBlock, host order.
struct RtcpReportBlock {
    uint32_t ssrc;
    uint32_t fractionAndLost; // fraction lost (8 bits) and cumulative packets lost (24 bits)
    uint32_t highestSequence;
    uint32_t jitter;
    uint32_t lastSr;
    uint32_t delaySinceLastSr;
};

// Input of CRtcpPacket::AddSdesChunk.
struct RtcpSdesChunk {
    uint32_t ssrc;
    uint8_t itemType;
    uint8_t itemLength; // at most 64
    char itemText[64];
};

// One RTCP packet under construction in a 256-byte buffer.
class CRtcpPacket {
public:
    enum { kBufferSize = 256, kSenderReport = 200, kReceiverReport = 201, kSourceDescription = 202 };

    explicit CRtcpPacket(int packetType);

    void SetVersion(int version);
    void SetCount(int count);
    int GetCount() const { return m_buffer[0] & 0x1F; }
    int GetPacketType() const { return m_buffer[1]; }
    void SetLengthField(int words);
    int GetLengthField() const { return (m_buffer[2] << 8) | m_buffer[3]; }
    int GetTotalBytes() const { return 4 * GetLengthField() + 4; }
    const unsigned char* GetBuffer() const { return m_buffer; }

    // Blocks and chunks are added in order from index 1. -1 wrong packet type, -2 index
    // outside 0..31, -3 not the next index (or no room left in the buffer).
    int AddReportBlock(int index, const RtcpReportBlock& block);
    int AddSdesChunk(int index, const RtcpSdesChunk& chunk);

private:
    void Put32(int at, uint32_t value);

    unsigned char m_buffer[kBufferSize] = {};
};
