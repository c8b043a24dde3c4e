#pragma once

#include <cstdint>
#include <string>

// Levels of the file logger, "ALL" (0) to "OFF" (8).
enum LogLevel { LOG_ALL = 0, LOG_FINEST, LOG_FINER, LOG_FINE, LOG_CONFIG, LOG_INFO, LOG_WARNING, LOG_SEVERE, LOG_OFF };

// One record of the file logger.
struct LogRecord {
    int32_t level = 0;
    std::string loggerName;
    std::string message;
    std::string sourceFile;
    int64_t seconds = 0; // time stamp, seconds since 1970
    uint16_t milliseconds = 0;
    uint32_t sequence = 0; // set by the handler that writes it
    int32_t sourceLine = 0;
};
