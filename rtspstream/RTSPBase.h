#pragma once

class CRTSPPdu;

// An RTSP connection as its session uses it.
class CRTSPBase {
public:
    virtual ~CRTSPBase() = default;
    // Queues the request for sending and keeps it alive until sent; returns the send id,
    // -1 for a null PDU, -2 when it holds no message, or the client's negative result.
    virtual int sendPacket(int tag, CRTSPPdu* pdu) = 0;
    virtual int ConnectTo(const char* address, int port) = 0;
    virtual int Open(const char* address, int port) = 0;
    virtual int Shutdown() = 0;
    virtual int PollOnce() = 0;
    // Queues bytes that must stay valid until sent.
    // Queues bytes for sending; returns the send id or a negative result.
    virtual int SendRawData(int tag, const unsigned char* data, int length) = 0;
};
