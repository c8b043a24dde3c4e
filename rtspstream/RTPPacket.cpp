/*
 * Parses an RTP packet in place. Attach checks that the buffer holds the whole header and works
 * out the payload length; the getters then read fields straight from the bytes and give 0, -1 or
 * null while m_valid is false. The copy constructor is the one way to an owned buffer, which the
 * destructor or the next Attach frees.
 */
#include "RTPPacket.h"

#include <cstring>

// The base is default-constructed, so the copy has its own reference count. Copying an invalid
// packet leaves an empty one that owns nothing.
CRTPPacket::CRTPPacket(const CRTPPacket& other) : AX_IAddRefAble() {
    if (!other.m_valid)
        return;
    unsigned char* copy = new unsigned char[static_cast<size_t>(other.m_totalLength)];
    memcpy(copy, other.m_buffer, static_cast<size_t>(other.m_totalLength));
    m_buffer = copy;
    m_totalLength = other.m_totalLength;
    m_payloadLength = other.m_payloadLength;
    m_borrowed = 0;
    m_valid = true;
}

CRTPPacket::~CRTPPacket() {
    if (!m_borrowed)
        delete[] m_buffer;
}

bool CRTPPacket::Attach(const unsigned char* buffer, int length) {
    if (!m_borrowed)
        delete[] m_buffer;
    m_borrowed = 1;
    m_buffer = buffer;
    m_totalLength = length;
    m_payloadLength = 0;
    m_valid = false;
    // Every field is read only once the buffer is known to hold it.
    if (!buffer || length < kFixedHeader)
        return false;
    int header = kFixedHeader + 4 * (buffer[0] & 0x0F);
    if (buffer[0] & 0x10) {
        if (length < header + 4)
            return false;
        // With one CSRC and an extension of 2 words: 12 + 4 = 16, then 16 + 4 + 8 = 28; a 100-byte
        // packet leaves 72 of payload.
        header += 4 + 4 * ((buffer[header + 2] << 8) | buffer[header + 3]);
    }
    if (length < header)
        return false;
    m_payloadLength = length - header;
    m_valid = true;
    return true;
}

uint16_t CRTPPacket::GetSequence() const {
    // Network byte order: 0x12 0x34 gives 0x1234.
    return m_valid ? static_cast<uint16_t>((m_buffer[2] << 8) | m_buffer[3]) : 0;
}

uint32_t CRTPPacket::GetTimestamp() const {
    return m_valid ? (uint32_t(m_buffer[4]) << 24) | (uint32_t(m_buffer[5]) << 16) | (uint32_t(m_buffer[6]) << 8) |
                         m_buffer[7]
                   : 0;
}

uint32_t CRTPPacket::GetSsrc() const {
    return m_valid ? (uint32_t(m_buffer[8]) << 24) | (uint32_t(m_buffer[9]) << 16) | (uint32_t(m_buffer[10]) << 8) |
                         m_buffer[11]
                   : 0;
}

int CRTPPacket::GetPayloadType() const {
    return m_valid ? m_buffer[1] & 0x7F : -1;
}

int CRTPPacket::GetMarker() const {
    return m_valid ? m_buffer[1] >> 7 : 0;
}

void CRTPPacket::SetMarker(int marker) {
    if (!m_valid)
        return;
    // With an attached buffer this changes the caller's bytes.
    unsigned char* b = m_mutable();
    b[1] = static_cast<unsigned char>(marker ? (b[1] | 0x80) : (b[1] & 0x7F));
}

int CRTPPacket::GetCsrcCount() const {
    return m_valid ? m_buffer[0] & 0x0F : 0;
}

int CRTPPacket::HasExtension() const {
    return m_valid ? (m_buffer[0] >> 4) & 1 : 0;
}

int CRTPPacket::GetExtensionLength() const {
    if (!HasExtension())
        return 0;
    const int at = kFixedHeader + 4 * GetCsrcCount();
    // Includes the extension's own 4-byte header, so 2 words give 12.
    return 4 + 4 * ((m_buffer[at + 2] << 8) | m_buffer[at + 3]);
}

int CRTPPacket::GetHeaderLength() const {
    return m_valid ? kFixedHeader + 4 * GetCsrcCount() + GetExtensionLength() : 0;
}

const unsigned char* CRTPPacket::GetPayload(int* length) const {
    if (length)
        *length = m_payloadLength;
    return m_valid ? m_buffer + GetHeaderLength() : nullptr;
}
