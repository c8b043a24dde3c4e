#pragma once

#include "CritSec.h"

// Receive buffer of one RTSP connection: one contiguous area, compacted only when an
// append would not fit. A NUL follows the last byte written.
class CRtspBuffer {
public:
    enum { kSize = 262144 };

    CRtspBuffer();
    virtual ~CRtspBuffer();
    CRtspBuffer(const CRtspBuffer&) = delete;
    CRtspBuffer& operator=(const CRtspBuffer&) = delete;

    // 0, or -1 when the bytes cannot be held: then every buffered byte is dropped too.
    int AddData(const unsigned char* bytes, int count);
    int Consume(int n);
    int UnreadCount();
    const unsigned char* Data();

private:
    unsigned char* m_data;
    int m_read = 0;
    int m_write = 0;
    CCritSec m_lock;
};
