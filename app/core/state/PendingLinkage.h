#pragma once

#include <cstdint>

class AlarmLinkItem;

// The hand-over of one alarm linkage from the alarm handle to the live-view handle. The item is a
// clone owned by whoever holds the record.
struct PendingLinkage {
    int32_t linkageId = 0; // written by RuntimeState
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t alarmType = 0;
    AlarmLinkItem* item = nullptr;
};
