#pragma once

#include "NoticeRecord.h"

#include <QString>

#include <cstdint>

// An alarm-log search: [start, end) in seconds since 1970, results into the caller's array.
struct AlarmLogQuery {
    QString userName;     // empty: the signed-in user
    int32_t deviceId = 0; // 0 all devices; negative fails
    int32_t channel = -1; // -1 all channels
    int32_t alarmType = 0;
    int64_t startTime = 0;
    int64_t endTime = 0;
    int32_t rowLimit = 0;
    NoticeRecord* results = nullptr; // at least rowLimit elements
};
