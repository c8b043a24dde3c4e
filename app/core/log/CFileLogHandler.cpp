/*
 * Writes each record through one pipeline: Handle checks the threshold, numbers and formats the
 * record, copies the text into m_buffer, and Flush hands it to the file at once. m_fd holds the
 * state: -1 means no file, 2 means standard error, anything else is an open log file owned by this
 * object. The buffer keeps whatever a short write left over, so the next Handle or the destructor
 * must flush it.
 */
#include "CFileLogHandler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFileLogHandler::CFileLogHandler(int threshold, const std::string& prefix, uint32_t maxSize, bool toStandardError,
                                 bool verbose)
    : m_prefix(prefix), m_maxSize(maxSize) {
    m_threshold = threshold;
    m_verbose = verbose;
    if (toStandardError) {
        // Descriptor 2 bypasses the buffer, which therefore stays empty; CloseFile never closes
        // it.
        m_fd = 2;
        return;
    }
    if (threshold == LOG_OFF)
        return;
    if (MakeFolders())
        OpenNewFile();
    m_buffer.resize(kBufferSize);
}

CFileLogHandler::~CFileLogHandler() {
    Flush();
    CloseFile();
}

bool CFileLogHandler::MakeFolders() const {
    for (size_t i = 0; i < m_prefix.size(); ++i) {
        // Creates the parents one level at a time: "a/b/Log" makes "a", then "a/b", and leaves
        // "Log" as the start of the file name. The test i > 0 skips a leading slash, which would
        // give an empty folder name.
        if ((m_prefix[i] == '/' || m_prefix[i] == '\\') && i > 0) {
            const std::string folder = m_prefix.substr(0, i);
            struct stat st;
            if (stat(folder.c_str(), &st) != 0 && mkdir(folder.c_str(), 0755) != 0)
                return false;
        }
    }
    return true;
}

void CFileLogHandler::OpenNewFile() {
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char name[1024];
    snprintf(name, sizeof name, "%s_%02d_%02d_%02d_%02d_%02d_%02d.log", m_prefix.c_str(), t.tm_year + 1900,
             t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // Two openings within the same second give the same name; O_APPEND then continues that file
    // instead of overwriting it.
    m_fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (m_fd >= 0)
        m_currentName = name;
}

void CFileLogHandler::CloseFile() {
    if (m_fd >= 0 && m_fd != 2)
        close(m_fd);
    m_fd = -1;
}

int CFileLogHandler::Flush() {
    if (m_fd < 0 || m_fd == 2 || m_buffer.empty())
        return -1;
    // A write error closes the file; one new file is tried (a full disk excepted), and when that
    // fails too the handler goes on without a file.
    for (int attempt = 0;; ++attempt) {
        ssize_t written;
        do
            written = write(m_fd, m_buffer.data(), size_t(m_used));
        while (written < 0 && errno == EINTR);
        if (written >= 0) {
            // After a short write the unwritten bytes move to the front, so m_buffer holds them at
            // 0 to m_used - 1.
            std::memmove(m_buffer.data(), m_buffer.data() + written, size_t(m_used - written));
            m_used -= int(written);
            return 0;
        }
        // Saved first, because close may change errno.
        const int error = errno;
        CloseFile();
        if (error == ENOSPC)
            return -2;
        if (attempt > 0)
            return -1;
        OpenNewFile();
        if (m_fd < 0)
            return -1;
    }
}

bool CFileLogHandler::Handle(LogRecord& record) {
    if (m_threshold == LOG_OFF || record.level < m_threshold)
        return true;
    // Numbered only after the threshold test, so filtered records leave no gaps in the sequence.
    record.sequence = m_sequence++;
    const std::string text = Format(record);
    if (m_fd == 2)
        return write(2, text.data(), text.size()) == ssize_t(text.size());
    if (m_fd < 0 || m_buffer.empty())
        return true;
    // Whatever does not fit waits for the flush below: with an empty buffer, a text of 150000
    // bytes gives first = 102400, and the other 47600 are buffered afterwards and written by the
    // next flush.
    const size_t first = std::min(text.size(), size_t(kBufferSize - m_used));
    std::memcpy(m_buffer.data() + m_used, text.data(), first);
    m_used += int(first);
    if (Flush() < 0)
        return false;
    struct stat st;
    // Checked after the write, so a file may pass m_maxSize by the record that reached it. When
    // fstat fails, the current file simply stays in use.
    if (fstat(m_fd, &st) == 0 && uint64_t(st.st_size) >= m_maxSize) {
        CloseFile();
        OpenNewFile();
    }
    const size_t rest = std::min(text.size() - first, size_t(kBufferSize - m_used));
    std::memcpy(m_buffer.data() + m_used, text.data() + first, rest);
    m_used += int(rest);
    return true;
}
