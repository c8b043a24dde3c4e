/*
 * Turns a record into text for the derived handlers, which set m_verbose to choose between the
 * bare message and the block of labelled fields. The time is shown in the local time zone.
 */
#include "CLogHandler.h"

#include <ctime>

const char* CLogHandler::LevelName(int level) {
    static const char* const names[] = {"ALL", "FINEST", "FINER", "FINE", "CONFIG", "INFO", "WARNING", "SEVERE", "OFF"};
    // A level outside 0 to 8 gives an empty string rather than null, because Format appends the
    // result to a std::string.
    return level >= 0 && level <= 8 ? names[level] : "";
}

std::string CLogHandler::Format(const LogRecord& r) const {
    if (!m_verbose)
        return r.message + "\n";
    char stamp[64] = {};
    const time_t seconds = time_t(r.seconds);
    struct tm local;
    localtime_r(&seconds, &local);
    strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S.", &local);
    return "Logger name: " + r.loggerName + "\nLevel: " + LevelName(r.level) + "\nTime: " + stamp +
           std::to_string(r.milliseconds) + "\nSequence: " + std::to_string(r.sequence) +
           "\nSource file: " + r.sourceFile + "\nSource line: " + std::to_string(r.sourceLine) +
           "\nMessage: " + r.message + "\n\n";
}
