#pragma once

#include <cstdint>

// One alarm or operation entry of the alarm panel.
struct NoticeRecord {
    uint32_t noticeId = 0; // given by the pool, kept for the record's life
    int32_t deviceId = 0;
    uint8_t channel = 0;
    uint8_t noticeType = 0; // the alarm type, or 10 for an operation-log entry
    uint8_t readFlag = 0;
    int64_t time = 0; // seconds since 1970
};
