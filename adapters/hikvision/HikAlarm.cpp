/*
 * Turns one SDK alarm message into a 32-byte channel row and a message kind. AlarmRowOf picks the
 * record layout by command, ReadRecord copies the raw bytes into a local struct, and KindOf maps
 * its alarm type. No state is kept between calls.
 */
#include "HikAlarm.h"

#include "DeviceAdapterTypes.h"
#include "HCNetSDK.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

struct TypeKind {
    int32_t type;
    int kind;
};
constexpr TypeKind kKinds[] = {
    {HCNET_ALARM_INPUT, DeviceMessageAlarmInput},
    {HCNET_ALARM_VIDEO_LOSS, DeviceMessageVideoLoss},
    {HCNET_ALARM_MOTION, DeviceMessageMotion},
    {HCNET_ALARM_BLIND, DeviceMessageVideoBlind},
};

// Reads the record from the SDK's bytes: at least up to the end of its channel field.
template <typename Record> bool ReadRecord(const char* info, uint32_t length, size_t needed, Record* out) {
    // Zeroing first means that fields beyond a short message read as 0; bytes past the struct's
    // size are dropped.
    std::memset(out, 0, sizeof *out);
    if (!info || length < needed)
        return false;
    std::memcpy(out, info, std::min<size_t>(length, sizeof *out));
    return true;
}

// A type missing from the table counts as an alarm input.
int KindOf(int32_t type) {
    for (const TypeKind& k : kKinds)
        if (k.type == type)
            return k.kind;
    return DeviceMessageAlarmInput;
}

} // namespace

bool AlarmRowOf(int32_t command, const char* info, uint32_t length, uint8_t row[32], int* kind) {
    // Both outputs are set before any check, so they hold defined values even on false. The
    // 16-channel layout fills only row[0] to row[15]; the rest stay 0 from here.
    std::memset(row, 0, 32);
    *kind = DeviceMessageAlarmInput;
    if (command == HCNET_MSG_ALARM16) {
        HCNetAlarm16 record;
        if (!ReadRecord(info, length, offsetof(HCNetAlarm16, channels) + sizeof record.channels, &record))
            return false;
        for (int i = 0; i < 16; ++i)
            row[i] =
                record.channels[i] >= 0 && record.channels[i] <= 255 ? static_cast<uint8_t>(record.channels[i]) : 0;
        *kind = KindOf(record.alarmType);
    } else if (command == HCNET_MSG_ALARM32) {
        HCNetAlarm32 record;
        if (!ReadRecord(info, length, offsetof(HCNetAlarm32, channels) + sizeof record.channels, &record))
            return false;
        std::memcpy(row, record.channels, 32);
        *kind = KindOf(record.alarmType);
    }
    return true;
}
