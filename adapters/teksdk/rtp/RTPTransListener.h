#pragma once

// Receives the frames a CRtpReceiver completes: kind 1 a key frame, 3 any other frame. data is
// lent for the duration of the call.
class RTPTransListener {
public:
    virtual ~RTPTransListener() = default;
    virtual void OnFrame(int kind, const char* data, int length) = 0;
};
