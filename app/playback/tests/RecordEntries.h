#pragma once

#include "DeviceAdapterTypes.h"
#include "RQ_Record_Result_Info.h"

#include <QDateTime>

#include <cstring>
#include <memory>
#include <vector>

// Record-file entries for the playback tests: one hour each from 08:00 on 5 March 2024, local time,
// with the row number in the size so that rows can be told apart.
inline RecordFileEntry MakeRecord(int deviceId, int index, bool local = false, bool picture = false, int channel = 0) {
    RecordFileEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.deviceId = deviceId;
    entry.localFlag = local ? 1 : 0;
    entry.typeAboveTen = picture ? 1 : 0;
    entry.channel = uint8_t(channel);
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 0));
    entry.startTime = int32_t(start.addSecs(3600LL * index).toSecsSinceEpoch());
    entry.endTime = entry.startTime + 3600;
    entry.fileSize = 1000 + index;
    return entry;
}

// A result over a heap array the test owns, as a search panel or the playback store hands it on.
struct OwnedResult {
    std::unique_ptr<RecordFileEntry[]> records;
    RQ_Record_Result_Info info;

    static OwnedResult Make(int deviceId, int count, bool local = false, bool picture = false) {
        OwnedResult result;
        result.records.reset(new RecordFileEntry[size_t(count > 0 ? count : 1)]);
        for (int i = 0; i < count; ++i)
            result.records[size_t(i)] = MakeRecord(deviceId, i, local, picture);
        result.info.nCount = count;
        result.info.pRecords = result.records.get();
        return result;
    }
    // Frees the array as the owner does when its next search starts.
    void Free() {
        for (int i = 0; i < info.nCount; ++i)
            std::memset(&records[size_t(i)], 0xEE, sizeof(RecordFileEntry));
        records.reset();
    }
};
