/*
 * Builds one RTCP packet in place, with multi-byte fields in network byte order. Adding a block or
 * chunk raises the count in the first byte and rewrites the length field, from which the next SDES
 * chunk finds its position. Neither the constructor nor the adding methods set the version; that
 * is left to SetVersion.
 */
#include "RtcpPacket.h"

#include <cstring>

CRtcpPacket::CRtcpPacket(int packetType) {
    m_buffer[1] = static_cast<unsigned char>(packetType);
}

void CRtcpPacket::SetVersion(int version) {
    m_buffer[0] = static_cast<unsigned char>((m_buffer[0] & 0x3F) | (version << 6));
}

void CRtcpPacket::SetCount(int count) {
    m_buffer[0] = static_cast<unsigned char>((m_buffer[0] & 0xE0) | (count & 0x1F));
}

void CRtcpPacket::SetLengthField(int words) {
    m_buffer[2] = static_cast<unsigned char>(words >> 8);
    m_buffer[3] = static_cast<unsigned char>(words);
}

void CRtcpPacket::Put32(int at, uint32_t value) {
    m_buffer[at] = static_cast<unsigned char>(value >> 24);
    m_buffer[at + 1] = static_cast<unsigned char>(value >> 16);
    m_buffer[at + 2] = static_cast<unsigned char>(value >> 8);
    m_buffer[at + 3] = static_cast<unsigned char>(value);
}

int CRtcpPacket::AddReportBlock(int index, const RtcpReportBlock& block) {
    if (index < 0 || index > 31)
        return -2;
    if (index != GetCount() + 1)
        return -3;
    const int type = GetPacketType();
    if (type != kSenderReport && type != kReceiverReport)
        return -1;
    // Blocks follow the 8 bytes of header and sender SSRC, or 28 bytes in a sender report, which
    // also carries sender information. The second block of a receiver report goes to 8 + 24 = 32
    // and makes the length field 56 / 4 - 1 = 13.
    const int at = (type == kReceiverReport ? 8 : 28) + 24 * (index - 1);
    if (at + 24 > kBufferSize)
        return -3;
    SetCount(index);
    Put32(at, block.ssrc);
    Put32(at + 4, block.fractionAndLost);
    Put32(at + 8, block.highestSequence);
    Put32(at + 12, block.jitter);
    Put32(at + 16, block.lastSr);
    Put32(at + 20, block.delaySinceLastSr);
    SetLengthField((at + 24) / 4 - 1);
    return 0;
}

int CRtcpPacket::AddSdesChunk(int index, const RtcpSdesChunk& chunk) {
    if (index < 0 || index > 31)
        return -2;
    if (index != GetCount() + 1)
        return -3;
    if (GetPacketType() != kSourceDescription)
        return -1;
    // Longer text is cut to 64 bytes. A text of 5 bytes takes 8 with type, length and one zero;
    // one of 6 takes 12, with four zeros.
    const int length = chunk.itemLength > 64 ? 64 : chunk.itemLength;
    // Type, length and text, then at least one zero byte up to a multiple of four.
    const int items = ((2 + length) / 4 + 1) * 4;
    const int at = GetTotalBytes() > 4 ? GetTotalBytes() : 4;
    if (at + 4 + items > kBufferSize)
        return -3;
    SetCount(index);
    Put32(at, chunk.ssrc);
    m_buffer[at + 4] = chunk.itemType;
    m_buffer[at + 5] = static_cast<unsigned char>(length);
    memcpy(m_buffer + at + 6, chunk.itemText, static_cast<size_t>(length));
    memset(m_buffer + at + 6 + length, 0, static_cast<size_t>(items - 2 - length));
    SetLengthField((at + 4 + items) / 4 - 1);
    return 0;
}
