#pragma once

#include "CritSec.h"

#include <cstdint>
#include <map>
#include <vector>

class CRTPPacket;
class CVdFrame;

// Turns the RTP packets of one media stream into whole frames: keeps copies grouped by
// timestamp (runs in arrival order), and rebuilds each frame as H.264 Annex B (single NAL
// units, STAP-A, FU-A) with its parameter sets before IDR slices, or as G.711 samples.
class CRtpStreamDec {
public:
    // Parameter sets as H.264 numbers them (SPS 0 to 31, PPS 0 to 255), each a NAL unit of up
    // to 1 KiB.
    enum { kSpsEntries = 32, kPpsEntries = 256, kMaxSetSize = 1024 };
    // The most one frame's packets may hold: a frame that grows past it is dropped, with the rest
    // of its packets.
    enum { kMaxFrameBytes = 8 << 20 };

    CRtpStreamDec(int frameLimit, unsigned clockRate);
    ~CRtpStreamDec();
    CRtpStreamDec(const CRtpStreamDec&) = delete;
    CRtpStreamDec& operator=(const CRtpStreamDec&) = delete;

    void SetVideoInfo(int width, int height, int frameRate);
    // Stores SPS and PPS (NAL header included, at most 1 KiB each) in entry 0.
    void SetParameterSets(const unsigned char* sps, int spsLength, const unsigned char* pps, int ppsLength);
    // 0, -1 without packet, -2 when shorter than an RTP header. Sets *needIFrame when a
    // frame had to be dropped.
    int inputData(const CRTPPacket* packet, int length, bool* needIFrame);
    // 0 when the oldest buffered frame was released into frame; below 60 nothing was
    // released; 60 and above: taken out but not handed on (the frame is cleared): 65 when
    // packets of it were lost, others when its assembly failed. Sets *needIFrame when the
    // pictures that follow lack a reference: a frame was dropped, or packets before the
    // released frame were lost.
    int GetFrame(CVdFrame* frame, bool* needIFrame = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FrameRate() const { return m_frameRate; }
    int BufferedFrames();
    unsigned ClockRate() const { return m_clockRate; }

    uint64_t ExtendSequence(uint16_t value);
    uint64_t ExtendTimestamp(uint32_t value);

private:
    struct Group {
        uint64_t timestamp = 0;                  // as received, widened
        std::map<uint64_t, CRTPPacket*> packets; // by widened sequence number
        int64_t bytes = 0;                       // of the packets held
    };
    // Drops a frame grown past kMaxFrameBytes; the rest of its packets follow it.
    void DropOversizeGroup(std::map<uint64_t, Group>::iterator it, bool* needIFrame);

    void DropGroup(std::map<uint64_t, Group>::iterator it);
    int FillVdFrame(Group& group, CVdFrame* frame);
    int dealSinglVideoPacket(CVdFrame* frame, const unsigned char* nal, int length);
    int dealJointVideoPacket(CVdFrame* frame, const unsigned char* payload, int length);
    int dealFragVideoPacket(CVdFrame* frame, const unsigned char* payload, int length);
    int dealParameterSetFragment(CVdFrame* frame, const unsigned char* payload, int length);
    // Store a parameter set from its body (the NAL unit after its header byte); 0, or -1 / 1
    // when it was refused (its id or size beyond the tables, or it does not parse).
    int SaveSPS(CVdFrame* frame, const unsigned char* body, int length);
    int SavePPS(const unsigned char* body, int length);
    int PushSPSPPS(CVdFrame* frame);
    int StartSlice(CVdFrame* frame, int nalType);
    void UpdateFrameRate(int frameType);

    uint64_t m_seqBase = 0;
    bool m_seqNearWrap = false;
    uint64_t m_tsBase = 0;
    bool m_tsNearWrap = false;
    uint64_t m_lastReleasedSeq = 0;
    uint64_t m_lastReleasedTs = 0;
    bool m_droppingFrame = false; // the packets of the timestamp below are dropped (an oversized frame)
    uint64_t m_droppedTs = 0;
    std::map<uint64_t, Group> m_groups; // by arrival-ordered timestamp
    CCritSec m_lock;
    int m_frameLimit;
    unsigned m_clockRate;
    // Each stored set as pushed: start code 00 00 00 01, header byte, body; empty when absent.
    std::vector<unsigned char> m_sps[kSpsEntries];
    std::vector<unsigned char> m_pps[kPpsEntries];
    int m_width = 0;
    int m_height = 0;
    int m_parameterSetsPending = 1;
    int m_frameRate = 25;
    int64_t m_rateWindowStart = 0;
    float m_rateFrames = 0;
    float m_rateSum = 0;
    float m_rateWeight = 0;
    float m_AverFPS = 0;
};
