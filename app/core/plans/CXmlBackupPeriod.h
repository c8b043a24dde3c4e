#pragma once

#include <cstdint>

// One recording period of a weekday, in seconds after midnight.
class CXmlBackupPeriod {
public:
    virtual ~CXmlBackupPeriod() = default;

    int32_t index = 0; // position in the week, not stored
    int32_t Status = 0;
    int32_t StartTime = 0;
    int32_t EndTime = 0;
};
