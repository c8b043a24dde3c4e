#pragma once

#include <deque>

class CPacket;

// One assembled frame: the library's frame header followed by H.264 Annex B data or
// G.711 samples, in one or more pooled buffers.
class CVdFrame {
public:
    enum { kTypeP = 0, kTypeI = 1, kTypeAudio = 3, kTypeEmpty = 255, kMaxBuffer = 524288 };
    enum { kCodecAlaw = 14, kCodecUlaw = 22 };

    CVdFrame() = default;
    virtual ~CVdFrame();
    CVdFrame(const CVdFrame&) = delete;
    CVdFrame& operator=(const CVdFrame&) = delete;

    // An I frame stays an I frame.
    bool SetFrameType(int type);
    int GetFrameType() const { return m_type; }
    bool SetSize(int width, int height);
    bool SetRate(int rate);
    bool SetAudioCodec(int codec, int parameter);
    bool SetSizeHint(int bytes);
    bool BeginFrame();
    // Appends bytes behind the header; false when a buffer could not be had.
    bool pushData(const unsigned char* bytes, int length);
    // Completes the frame: writes its final length into the header.
    bool EndFrame();
    CPacket* FrontPacket() const { return m_packets.empty() ? nullptr : m_packets.front(); }
    bool PopFront();
    bool Clear();
    int Total() const { return m_total; }

private:
    void WriteHeader(CPacket* packet);

    std::deque<CPacket*> m_packets;
    CPacket* m_current = nullptr;
    bool m_headerPending = true;
    int m_width = -1;
    int m_height = -1;
    int m_rate = 0;
    int m_audioCodec = kCodecAlaw;
    int m_audioParameter = 2;
    int m_sizeHint = 0;
    int m_total = 0;
    int m_type = kTypeEmpty;
    int m_headerType = kTypeEmpty; // the type whose header layout was written
};
