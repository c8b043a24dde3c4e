/*
 * Works out where the payload of an RTP packet starts and ends, over lent bytes or an owned copy.
 * Attach stores the view and computes the payload size once, whereas GetPayload and GetPacketSize
 * read the header again through Measure, so the bytes must still be there, unchanged, when they
 * are called.
 */
#include "RTPPacket.h"

#include <cstring>

// The copy is marked as not borrowed, which makes the destructor free it; the bytes of a view are
// left to their owner.
CRTPPacket::CRTPPacket(const CRTPPacket& other)
    : AddRefAble(), m_payloadSize(other.m_payloadSize), m_bufferLength(other.m_bufferLength), m_borrowed(0) {
    if (m_bufferLength > 0) {
        m_data = new unsigned char[m_bufferLength];
        std::memcpy(m_data, other.m_data + other.m_headerOffset, m_bufferLength);
    }
    if (other.m_headerOffset != 0)
        ComputePayloadSize();
}

CRTPPacket::~CRTPPacket() {
    if (!m_borrowed)
        delete[] m_data;
}

int CRTPPacket::Release() {
    if (m_ownCount <= 1) {
        delete this;
        return 0;
    }
    return --m_ownCount;
}

void CRTPPacket::Attach(unsigned char* data, int len) {
    m_data = data;
    m_bufferLength = len;
    m_borrowed = 1;
    m_headerOffset = 0;
    ComputePayloadSize();
}

void CRTPPacket::Measure(int* headerExtra, int* padding) const {
    const unsigned char* p = m_data + m_headerOffset;
    const int avail = m_bufferLength - m_headerOffset;
    *headerExtra = 0;
    *padding = 0;
    if (!m_data || avail < 1)
        return;
    const int cc = p[0] & 0x0F;
    // Two CSRC entries and an extension of 3 words give 8 + 4 + 12 = 24 bytes, so the payload
    // starts at 36.
    int extra = 4 * cc;
    if (p[0] & 0x10) {
        const int at = kFixedHeader + extra;
        // The length word of an extension that the packet does not hold counts as 0: the
        // four bytes of its head alone already run past the end.
        int words = 0;
        if (at + 4 <= avail)
            words = (p[at + 2] << 8) | p[at + 3];
        extra += 4 + 4 * words;
    }
    *headerExtra = extra;
    if (p[0] & 0x20) {
        // The last byte of a padded packet counts the padding including itself, so 0 cannot be
        // right and is reported as -1.
        const int count = p[avail - 1];
        *padding = count == 0 ? -1 : count;
    }
}

void CRTPPacket::ComputePayloadSize() {
    int extra, padding;
    Measure(&extra, &padding);
    // For 100 bytes with 24 extra and 4 of padding: 100 - 12 - 24 = 64, less 4 is 60. A header
    // running past the end makes the result negative by itself; padding larger than the payload
    // sets it to -1.
    m_payloadSize = m_bufferLength - kFixedHeader - extra - m_headerOffset;
    if (padding < 0 || (padding > 0 && padding > m_payloadSize))
        m_payloadSize = -1;
    else
        m_payloadSize -= padding;
}

// The pointer is not null even when the size is negative, so callers must check the size before
// reading.
unsigned char* CRTPPacket::GetPayload(int* size) const {
    int extra, padding;
    Measure(&extra, &padding);
    if (size)
        *size = m_payloadSize;
    return m_data ? m_data + m_headerOffset + kFixedHeader + extra : nullptr;
}

int CRTPPacket::GetPacketSize() const {
    int extra, padding;
    Measure(&extra, &padding);
    // Without a valid payload size the parts cannot be added up, so the attached length is
    // returned.
    if (m_payloadSize < 0)
        return m_bufferLength - m_headerOffset;
    return m_payloadSize + kFixedHeader + extra + m_headerOffset + (padding > 0 ? padding : 0);
}
