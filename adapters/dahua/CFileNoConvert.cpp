/*
 * Stores a recording unchanged in a plain file. Write puts down a frame's header and then its
 * data, InputData puts down raw bytes, and both go through Store. Both need a successful Open
 * first and are refused after Close.
 */
#include "CFileNoConvert.h"

#include "StreamReaderModule.h"

namespace {
constexpr int kFlushEvery = 40;
}

CFileNoConvert::~CFileNoConvert() {
    Close();
}

int CFileNoConvert::Open(const char* path, bool) {
    if (!path)
        return -1;
    m_file.setFileName(QString::fromUtf8(path));
    // Unbuffered: a full disk shows at the write that meets it.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return -1;
    m_state = StateOpen;
    return 0;
}

// An empty or negative length counts as stored and leaves data unread, so a frame without a header
// still gets written.
int CFileNoConvert::Store(const uint8_t* data, int length) {
    if (length <= 0)
        return 0;
    // Whatever stopped the write (full disk, file-size limit, an I/O error), the file lacks the frame.
    return m_file.write(reinterpret_cast<const char*>(data), length) == length ? 0 : -2;
}

int CFileNoConvert::Write(const uint8_t* header, int headerLength, int, int, int, const StreamFrameInfo* frame) {
    if (m_state != StateOpen || !m_file.isOpen() || !frame)
        return -1;
    int r = Store(header, headerLength);
    // Tried after the header went in whole; otherwise the header's failure is the result.
    if (r == 0)
        r = Store(frame->frameData, frame->frameLength);
    // Counts calls of Write and InputData together, failed ones included, so the flush comes at
    // the 40th, the 80th and so on.
    if (++m_writes % kFlushEvery == 0)
        m_file.flush();
    return r;
}

int CFileNoConvert::InputData(const uint8_t* buffer, int length, int& consumed) {
    consumed = 0;
    if (m_state != StateOpen || !m_file.isOpen())
        return -1;
    const int r = Store(buffer, length);
    if (r == 0)
        consumed = length > 0 ? length : 0;
    if (++m_writes % kFlushEvery == 0)
        m_file.flush();
    return r;
}

int CFileNoConvert::Close() {
    m_state = StateClosed;
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    return 0;
}
