#pragma once

#include <cstdint>
#include <map>

class CRTPPacket;
class CVdFrame;

// Rebuilds whole H.264 frames from the RTP packets of one stream: sequence numbers and timestamps
// extended to 64 bits, a reorder buffer of up to 64 frames released in timestamp order once
// complete and contiguous, and an Annex B byte stream from single NAL units, STAP-A and FU-A with
// the stored SPS, PPS and SEI in front of each IDR picture.
class CRtpStreamDec {
public:
    enum { kMaxBufferFrame = 64, kStoreSize = 1024, kSpsArea = 132 };
    using pkgMap = std::map<uint64_t, CRTPPacket*>;

    CRtpStreamDec();
    ~CRtpStreamDec();
    CRtpStreamDec(const CRtpStreamDec&) = delete;
    CRtpStreamDec& operator=(const CRtpStreamDec&) = delete;

    // 0 accepted; -1 no packet or older than the last released frame; -2 shorter than 12 bytes.
    int inputData(int packetSize, CRTPPacket* packet, bool* discard);
    int addRtpPacket(uint64_t seq, uint64_t stamp, CRTPPacket* packet, bool* discard);
    // 0 a frame was released and filled; 1 to 10 waiting (see the source); 60 + n the released
    // frame failed to fill with code n.
    int GetVideoVdFrame(CVdFrame* frame);
    // 0, 4 the frame refused data, 5 a packet with a negative payload size.
    int FillVdFrame(CVdFrame* frame, pkgMap& packets);
    void checkSeqOverTurn(uint16_t seq);
    uint64_t checkTmOverTurn(uint32_t stamp);

    // State for inspection.
    uint64_t LastSubmitSeq() const { return _lastSubmitSeq; }
    const std::map<uint64_t, pkgMap>& Frames() const { return _frames; }
    int FrameRate() const { return m_frameRate; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int SpsLength() const { return m_spsLength; }
    int PpsLength() const { return m_ppsLength; }
    int SeiLength() const { return m_seiLength; }

private:
    void DestroyFrame(std::map<uint64_t, pkgMap>::iterator it);
    void UpdateFrameRate(uint64_t stamp);
    // Start code, then the bytes; false when the frame refused them.
    bool PushNal(CVdFrame* frame, const unsigned char* nal, int len);
    bool PushNal(CVdFrame* frame, unsigned char header, const unsigned char* rest, int len);
    bool InsertParameterSets(CVdFrame* frame, const unsigned char* frameSei, int frameSeiLength);
    // A new SPS (header byte included): parsed, and stored when it fits the store.
    bool AcceptSps(const unsigned char* sps, int len, int* width, int* height);

    uint64_t m_seqBase = 0;
    bool m_seqWrapPending = false;
    uint64_t m_tmBase = 0;
    bool m_tmWrapPending = false;
    uint64_t _lastSubmitSeq = 0;
    std::map<uint64_t, pkgMap> _frames;
    int _maxBufferFrame = kMaxBufferFrame;
    unsigned char m_sps[kStoreSize] = {};
    int m_spsLength = 0;
    unsigned char m_pps[kStoreSize] = {};
    int m_ppsLength = 0;
    int m_width = 0;
    int m_height = 0;
    unsigned char* m_sei = nullptr;
    int m_seiLength = 0;
    int m_frameRate = 25;
    uint64_t m_rateWindowStart = 0;
    int m_rateSamples = 0;
};
