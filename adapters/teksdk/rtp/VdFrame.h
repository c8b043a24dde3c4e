#pragma once

#include <ctime>
#include <functional>
#include <list>

class CPacket;

// One output frame under construction: a private frame header (key frame 00 00 01 FD, other
// frames 00 00 01 FC) followed by the frame's data, in buffers of the output-buffer pool. The
// decoder sets the public properties, appends data with pushData and closes the frame with
// EndFrame; Reset gives the buffers back.
class CVdFrame {
public:
    enum { kTypeOther = 0, kTypeKey = 1, kTypeNone = 255, kMaxBuffer = 524288 };
    // Local wall-clock time for the key-frame header.
    using LocalClock = std::function<std::tm()>;

    CVdFrame();
    ~CVdFrame();
    CVdFrame(const CVdFrame&) = delete;
    CVdFrame& operator=(const CVdFrame&) = delete;

    // Appends frame data; false when the data cannot be placed (no buffer for the frame, or
    // more data than the frame's estimate): the frame has then failed.
    bool pushData(const unsigned char* data, int len);
    bool EndFrame();
    void Reset();

    void SetClock(LocalClock clock) { m_clock = std::move(clock); }

    std::list<CPacket*> m_packets;
    CPacket* m_current = nullptr;
    bool m_newFrame = true;
    int m_width = -1;
    int m_height = -1;
    int m_frameRate = 0;
    int m_FrameLen = 0;
    int m_use_len = 0;
    int m_frameType = kTypeNone;

private:
    void WriteHeader(CPacket* packet, int headerSize);

    LocalClock m_clock;
    int m_headerSize = 0; // size of the header written into the first buffer, 0 when none
    bool m_failed = false;
};
