#pragma once

#include "OperationLogEntry.h"

#include <QString>

#include <cstdint>

// An operation-log search: [start, end) in seconds since 1970, results into the caller's array.
struct OperationLogQuery {
    QString userName; // empty: the signed-in user
    int64_t startTime = 0;
    int64_t endTime = 0;
    OperationLogEntry* results = nullptr; // each with its NoticeRecord attached
    int32_t rowLimit = 0;
};
