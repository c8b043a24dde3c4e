/*
 * Turns one raw alarm record into a 32-byte row and a message kind. The record is copied out of
 * the byte buffer, and its type then picks what the row is made from: the input index, the disk
 * ints or the channel ints. The row is cleared before anything can fail, while the kind is written
 * only when the answer is true.
 */
#include "GtnetAlarm.h"

#include "DeviceAdapterTypes.h"
#include "EventLines.h"
#include "GtnetSdk.h"

#include <cstring>
#include <string>

namespace {

struct TypeKind {
    int32_t type;
    int kind;
};
constexpr TypeKind kChannelKinds[] = {
    {GTNET_ALARM_VIDEO_LOSS, DeviceMessageVideoLoss},
    {GTNET_ALARM_MOTION, DeviceMessageMotion},
    {GTNET_ALARM_BLIND, DeviceMessageVideoBlind},
};

// Writes bytes 0-15 only; bytes 16-31 keep the zeros of the caller's memset.
void RowOfInts(const int32_t (&ints)[16], uint8_t row[32]) {
    for (int i = 0; i < 16; ++i)
        row[i] = ints[i] >= 0 && ints[i] <= 255 ? static_cast<uint8_t>(ints[i]) : 0;
}

} // namespace

bool GtnetAlarmRow(int login, const char* info, int length, uint8_t row[32], int* kind) {
    std::memset(row, 0, 32);
    GtnetAlarmInfo record;
    if (!info || length < static_cast<int>(sizeof record))
        return false;
    // The buffer is plain chars with no promised alignment, so the record is copied rather than
    // cast.
    std::memcpy(&record, info, sizeof record);
    switch (record.alarmType) {
    case GTNET_ALARM_INPUT:
        if (record.alarmInput < 0 || record.alarmInput >= 32) {
            // A device may name such inputs as fast as it likes: like lines of a login wait a minute.
            EventLines::OfLibrary().Write(uint32_t(login), "alarm input outside the row",
                                          "gtnet alarm input " + std::to_string(record.alarmInput) +
                                              " outside the row: dropped");
            return false;
        }
        *kind = DeviceMessageAlarmInput;
        row[record.alarmInput] = 1;
        return true;
    case GTNET_ALARM_DISK_FULL:
        *kind = DeviceMessageDiskFull;
        RowOfInts(record.disks, row);
        return true;
    default:
        for (const TypeKind& k : kChannelKinds) {
            if (k.type == record.alarmType) {
                *kind = k.kind;
                RowOfInts(record.channels, row);
                return true;
            }
        }
        return false;
    }
}
