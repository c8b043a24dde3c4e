/*
 * Appends media units to a file whose descriptor doubles as the state: -1 means no recording.
 * Start opens it, Write stores whole units and closes through Fail on an error, and Stop closes on
 * request.
 */
#include "DataRecorder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmoplay {

bool DataRecorder::Start(const std::string& path) {
    if (m_fd >= 0 || path.empty())
        return false;
    m_error = 0;
    m_started = false;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    return true;
}

bool DataRecorder::WriteAll(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void DataRecorder::Fail(int error) {
    ::close(m_fd);
    m_fd = -1;
    m_started = false;
    m_error = error != 0 ? error : EIO;
}

bool DataRecorder::Write(const MediaUnit& unit) {
    if (m_fd < 0)
        return false;
    // Units before the first key frame, audio included, are skipped but still count as success.
    if (!m_started) {
        if (!unit.IsKey())
            return true;
        m_started = true;
    }
    // Cleared first because a write that returns 0 sets no errno, and a stale value would be kept
    // as the cause.
    errno = 0;
    if (WriteAll(unit.bytes.data(), unit.bytes.size()))
        return true;
    Fail(errno != 0 ? errno : ENOSPC); // a write that takes nothing without an error: the disk is full
    return false;
}

bool DataRecorder::Stop() {
    if (m_fd < 0)
        return false;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    m_started = false;
    return closed;
}

} // namespace velmoplay
