#pragma once

#include "AddRefAble.h"

#include <cstdint>

// Read access to an RTP packet (fixed header, CSRC list, header extension, payload),
// either borrowing the caller's buffer or owning a copy.
class CRTPPacket : public AX_IAddRefAble {
public:
    enum { kFixedHeader = 12 };

    CRTPPacket() = default;
    // A private copy of another packet.
    explicit CRTPPacket(const CRTPPacket& other);
    ~CRTPPacket() override;
    CRTPPacket& operator=(const CRTPPacket&) = delete;

    // Points at the caller's buffer without copying. Returns false (and describes no
    // packet) when the buffer is shorter than the header it announces.
    bool Attach(const unsigned char* buffer, int length);
    bool IsValid() const { return m_valid; }

    uint16_t GetSequence() const;
    uint32_t GetTimestamp() const;
    uint32_t GetSsrc() const;
    int GetPayloadType() const;
    int GetMarker() const;
    // Sets the marker bit in the buffer itself.
    void SetMarker(int marker);
    int GetCsrcCount() const;
    int HasExtension() const;
    int GetExtensionLength() const;
    int GetHeaderLength() const;
    const unsigned char* GetPayload(int* length) const;
    int GetPayloadLength() const { return m_payloadLength; }
    int GetTotalLength() const { return m_valid ? GetHeaderLength() + m_payloadLength : 0; }
    const unsigned char* GetBuffer() const { return m_buffer; }

private:
    unsigned char* m_mutable() const { return const_cast<unsigned char*>(m_buffer); }

    int m_payloadLength = 0;
    const unsigned char* m_buffer = nullptr;
    int m_totalLength = 0;
    int m_borrowed = 1;
    bool m_valid = false;
};
