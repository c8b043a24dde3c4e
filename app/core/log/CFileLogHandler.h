#pragma once

#include "CLogHandler.h"

#include <string>
#include <vector>

// Writes log records to "<prefix>_YYYY_MM_DD_hh_mm_ss.log" files (or standard error), starting a
// new file when one reaches the maximum size.
class CFileLogHandler : public CLogHandler {
public:
    CFileLogHandler(int threshold, const std::string& prefix, uint32_t maxSize, bool toStandardError, bool verbose);
    ~CFileLogHandler() override;
    CFileLogHandler(const CFileLogHandler&) = delete;
    CFileLogHandler& operator=(const CFileLogHandler&) = delete;

    // False when writing failed (a full disk closes the file; later records are dropped).
    bool Handle(LogRecord& record) override;
    const std::string& CurrentFile() const { return m_currentName; }

private:
    static const int kBufferSize = 102400;

    bool MakeFolders() const;
    void OpenNewFile();
    void CloseFile();
    int Flush();

    std::vector<char> m_buffer; // empty until allocated
    int m_used = 0;
    std::string m_prefix;
    std::string m_currentName;
    int m_fd = -1;
    uint32_t m_maxSize;
};
