#pragma once

#include <cstdint>

// The type of an operation-log entry; alarms carry their alarm type 0 to 7.
constexpr uint8_t kOperationNoticeKind = 10;

// One alarm or operation entry of the alarm panel.
struct NoticeRecord {
    uint32_t noticeId = 0; // given by the pool, kept for the record's life
    int32_t deviceId = 0;
    uint8_t channel = 0;
    uint8_t noticeType = 0; // the alarm type, or 10 for an operation-log entry
    uint8_t readFlag = 0;
    int64_t time = 0; // seconds since 1970
    // The alarm starts the notice stands for: like starts of one device, channel and type that came
    // together are one notice.
    uint32_t starts = 1;
};

// True when both hold the same notice. The pool hands a released id out again for a later
// notice, so the id alone does not say it: time, type, device and channel must match as well.
inline bool SameNotice(const NoticeRecord& a, const NoticeRecord& b) {
    return a.noticeId == b.noticeId && a.time == b.time && a.noticeType == b.noticeType && a.deviceId == b.deviceId &&
           a.channel == b.channel;
}
