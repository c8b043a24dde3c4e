/*
 * Holds received bytes in one fixed block between a read and a write offset: AddData appends, Data
 * and UnreadCount show what is unread, Consume moves past what was handled. A pointer from Data
 * holds only until the next AddData, which may move the bytes to the front.
 */
#include "RtspBuffer.h"

#include "RtspLog.h"

#include <cstring>

CRtspBuffer::CRtspBuffer() : m_data(new unsigned char[kSize]()) {}

CRtspBuffer::~CRtspBuffer() {
    delete[] m_data;
    RtspLog::Release(this);
}

int CRtspBuffer::AddData(const unsigned char* bytes, int count) {
    CCritSecGuard guard(m_lock);
    if (count < 0 || (count > 0 && !bytes))
        return -1;
    // One byte stays free for the NUL, so at most 262143 bytes fit.
    if (m_write + count > kSize - 1) {
        const int pending = m_write - m_read;
        if (pending + count > kSize - 1) {
            RtspLog::Write(this, "CRtspBuffer::AddData(): data too long, drop it! len=%d\n", count);
            m_read = 0;
            m_write = 0;
            m_data[0] = 0;
            return -1;
        }
        memmove(m_data, m_data + m_read, static_cast<size_t>(pending));
        m_write = pending;
        m_read = 0;
    }
    if (count > 0)
        memcpy(m_data + m_write, bytes, static_cast<size_t>(count));
    m_write += count;
    m_data[m_write] = 0;
    return 0;
}

int CRtspBuffer::Consume(int n) {
    CCritSecGuard guard(m_lock);
    if (n < 0 || m_read + n > m_write)
        return -1;
    m_read += n;
    // Once all is read, both offsets return to 0 and the whole area is free without a move.
    if (m_read == m_write) {
        m_read = 0;
        m_write = 0;
        m_data[0] = 0;
    }
    return 0;
}

int CRtspBuffer::UnreadCount() {
    CCritSecGuard guard(m_lock);
    return m_write - m_read;
}

const unsigned char* CRtspBuffer::Data() {
    CCritSecGuard guard(m_lock);
    return m_data + m_read;
}
