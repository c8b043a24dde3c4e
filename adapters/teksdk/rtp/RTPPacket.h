#pragma once

#include "AddRefAble.h"

#include <cstdint>

// One RTP packet: either a view over the caller's bytes (borrowed) or an owned copy. The payload
// follows the fixed header, the CSRC list and the header extension; padding announced by the P
// bit is not payload. A header that claims more than the packet holds gives a negative payload
// size.
class CRTPPacket : public AddRefAble {
public:
    enum { kFixedHeader = 12 };

    CRTPPacket() = default;
    // An owned copy of other's bytes.
    CRTPPacket(const CRTPPacket& other);
    ~CRTPPacket() override;
    CRTPPacket& operator=(const CRTPPacket&) = delete;

    int Release() override;

    // Describes data without copying it.
    void Attach(unsigned char* data, int len);
    unsigned char* GetPayload(int* size) const;
    int GetPacketSize() const;
    unsigned char* GetData() const { return m_data; }
    int GetBufferLength() const { return m_bufferLength; }
    int GetPayloadSize() const { return m_payloadSize; }

private:
    // Bytes of CSRC list and extension behind the fixed header (read only within the packet);
    // padding bytes at the end when P is set (-1 when the count cannot be read).
    void Measure(int* headerExtra, int* padding) const;
    void ComputePayloadSize();

    int m_payloadSize = 0;
    unsigned char* m_data = nullptr;
    int m_bufferLength = 0;
    int m_borrowed = 1;
    int m_ownCount = 0;
    int m_headerOffset = 0;
};
