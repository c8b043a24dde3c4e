/*
 * Builds a LogRecord from each call and offers it to the registered handlers in slot order. One
 * mutex covers the slots, the shared text buffer and the handlers' work, so records from several
 * threads never mix. The instance is created on first use and starts with its own file handler in
 * slot 0.
 */
#include "CLogger.h"

#include <cstdarg>
#include <cstdio>
#include <sys/time.h>

namespace {
CLogger* g_instance = nullptr;
} // namespace

CLogger* CLogger::GetInstance() {
    if (!g_instance)
        g_instance = new CLogger();
    return g_instance;
}

void CLogger::ReleaseInstance() {
    // Ends only the built-in handler, which is a member; handlers added from outside still belong
    // to their owners.
    delete g_instance;
    g_instance = nullptr;
}

CLogger::CLogger() : m_name("MulitCLog"), m_fileHandler(0, "./log/ClienetLog", 1048576, false, true) {
    m_handlers[0] = &m_fileHandler;
}

CLogger::~CLogger() = default;

int CLogger::AddHandler(CLogHandler* handler) {
    std::lock_guard<std::mutex> locker(m_mutex);
    // The whole array is searched before a slot is taken, since RemoveHandler may have left a gap
    // ahead of the handler's present slot.
    for (CLogHandler* h : m_handlers) {
        if (h == handler)
            return 1;
    }
    for (CLogHandler*& slot : m_handlers) {
        if (!slot) {
            slot = handler;
            return 1;
        }
    }
    return -1;
}

CLogHandler* CLogger::GetHandler(int index) {
    std::lock_guard<std::mutex> locker(m_mutex);
    return index >= 0 && index < kMaxHandlers ? m_handlers[index] : nullptr;
}

CLogHandler* CLogger::RemoveHandler(int index) {
    std::lock_guard<std::mutex> locker(m_mutex);
    if (index < 0 || index >= kMaxHandlers)
        return nullptr;
    CLogHandler* handler = m_handlers[index];
    // Only detaches the handler. The one from slot 0 is a member of the logger, so the caller must
    // not delete it.
    m_handlers[index] = nullptr;
    return handler;
}

// Runs with m_mutex held by Log or LogText. A handler that logs through this logger again would
// block on that mutex.
void CLogger::Dispatch(int level, const char* file, int line, const char* message) {
    LogRecord record;
    record.level = level;
    record.loggerName = m_name;
    record.message = message ? message : "";
    record.sourceFile = file ? file : "";
    record.sourceLine = line;
    struct timeval now;
    gettimeofday(&now, nullptr);
    record.seconds = now.tv_sec;
    record.milliseconds = uint16_t(now.tv_usec / 1000);
    for (CLogHandler* handler : m_handlers) {
        if (handler)
            handler->Handle(record);
    }
}

bool CLogger::Log(int level, const char* file, int line, const char* format, ...) {
    std::lock_guard<std::mutex> locker(m_mutex);
    va_list args;
    va_start(args, format);
    // m_text is shared by all callers, so the lock must be taken before formatting.
    vsnprintf(m_text, sizeof m_text, format, args);
    va_end(args);
    Dispatch(level, file, line, m_text);
    return true;
}

bool CLogger::LogText(int level, const char* file, int line, const char* message) {
    std::lock_guard<std::mutex> locker(m_mutex);
    Dispatch(level, file, line, message);
    return true;
}
