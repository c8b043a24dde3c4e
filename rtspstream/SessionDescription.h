#pragma once

#include "RtspClientApi.h"

// What a session takes from the DESCRIBE reply's session description: the picture
// format, the media control URIs, the audio payload and the H.264 parameter sets.
class CSessionDescription {
public:
    enum { kMaxParameterSet = 1024 };

    // Reads body; may replace width, height and frameRate of param (only when one of them
    // is 0) and reads param.audio.
    void Parse(const char* body, RtspRealPlayParam& param);
    // False when the video is of an encoding the library cannot assemble (anything but H.264).
    bool VideoIsH264() const;

    // The encoding the video's a=rtpmap names ("H264", "H265" ...); empty when it names none.
    char m_videoCodec[32] = {};
    char m_videoControl[256] = {};
    char m_audioControl[256] = {};
    int m_audioState = 0; // 1 when G.711 audio is to be set up
    int m_payloadType = -1;
    unsigned char m_sps[kMaxParameterSet] = {};
    int m_spsLength = 0; // -1 when unusable
    unsigned char m_pps[kMaxParameterSet] = {};
    int m_ppsLength = 0;
};
