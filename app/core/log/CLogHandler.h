#pragma once

#include "LogRecord.h"

#include <cstdint>
#include <string>

// A destination of log records.
class CLogHandler {
public:
    virtual ~CLogHandler() = default;
    virtual bool Handle(LogRecord& record) = 0;

    // The record's text: the verbose form with every field, or the message and a line end.
    std::string Format(const LogRecord& record) const;
    static const char* LevelName(int level);

protected:
    bool m_verbose = false;
    uint32_t m_sequence = 0;
    int32_t m_threshold = 0;
};
