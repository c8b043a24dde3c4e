#pragma once

#include "RTPTransListener.h"

class CRTPPacket;
class CRtpStreamDec;
class CVdFrame;

// One per live stream: wraps each RTP packet, feeds the depacketiser and hands every completed
// frame to the listener. After a dropped frame, frames are withheld up to the next key frame.
class CRtpReceiver {
public:
    explicit CRtpReceiver(RTPTransListener* listener);
    ~CRtpReceiver();
    CRtpReceiver(const CRtpReceiver&) = delete;
    CRtpReceiver& operator=(const CRtpReceiver&) = delete;

    // One RTP packet starting with its fixed header; the marker bit may be set in place.
    void InputData(int dataType, const char* data, int length);
    int ProcessPacket(CRTPPacket* packet);

    CRtpStreamDec* Decoder() const { return m_decoder; }
    CVdFrame* Frame() const { return m_frame; }
    bool Discarding() const { return m_discard; }

private:
    RTPTransListener* m_listener;
    CRtpStreamDec* m_decoder;
    bool m_discard = false;
    CVdFrame* m_frame;
};
