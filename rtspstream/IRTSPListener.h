#pragma once

class CRTSPPdu;

// What an RTSP connection reports to its session: every received message (replies go
// to onResponse; requests sent by the server go to the slot of their method), every
// interleaved packet, and the loss of the connection. Everything runs on the
// connection's thread, except onDisconnect, which the supervision may raise too.
class IRTSPListener {
public:
    virtual int onTransportEvent(int, int, int, int) { return 0; }
    virtual int onDisconnect(int userValue, int sock) = 0;
    virtual int onSetup(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onAnnounce(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onTeardown(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onOptions(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onDescribe(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onPlay(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onPause(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onRecord(int userValue, int sock, CRTSPPdu* pdu) = 0;
    // One '$' frame of channel 0 to 3; the payload is only valid during the call.
    virtual int onInterleavedData(int channel, int sock, const unsigned char* data, int length) = 0;
    virtual int onGetParameter(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onSetParameter(int userValue, int sock, CRTSPPdu* pdu) = 0;
    virtual int onResponse(int userValue, int sock, CRTSPPdu* pdu) = 0;
    // Received bytes had to be thrown away, so the media stream has a gap.
    virtual int onDataLost(int /*userValue*/) { return 0; }
    // A reply of another protocol (an HTTP or SIP status line) came, and was dropped.
    virtual int onOtherProtocolReply(int /*userValue*/) { return 0; }
    // An RTSP reply came that no bound of the codec holds (its length, a header or the header
    // block too long), and was dropped.
    virtual int onRefusedReply(int /*userValue*/) { return 0; }

protected:
    ~IRTSPListener() = default;
};
