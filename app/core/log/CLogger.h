#pragma once

#include "CFileLogHandler.h"

#include <mutex>
#include <string>

// A named logger handing each record to up to 128 handlers; its own file handler writes
// "./log/ClienetLog_<time>.log" files of at most 1 MiB.
class CLogger {
public:
    static constexpr int kMaxHandlers = 128;

    static CLogger* GetInstance();
    static void ReleaseInstance();

    int AddHandler(CLogHandler* handler);
    CLogHandler* GetHandler(int index);
    CLogHandler* RemoveHandler(int index);
    // Formats the message (at most 1023 bytes) and dispatches it; true.
    bool Log(int level, const char* file, int line, const char* format, ...) __attribute__((format(printf, 5, 6)));
    bool LogText(int level, const char* file, int line, const char* message);

private:
    CLogger();
    ~CLogger();
    void Dispatch(int level, const char* file, int line, const char* message);

    std::string m_name;
    CLogHandler* m_handlers[kMaxHandlers] = {};
    std::mutex m_mutex;
    CFileLogHandler m_fileHandler;
    char m_text[1024] = {};
};
