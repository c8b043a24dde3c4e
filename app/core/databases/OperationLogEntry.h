#pragma once

#include "NoticeRecord.h"

// One operation-log entry: the notice record holding its time, and its UTF-8 text.
struct OperationLogEntry {
    NoticeRecord* record = nullptr;
    char text[256] = {};
};
