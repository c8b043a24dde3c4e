#pragma once

#include "DeviceAdapterTypes.h"

#include <cstdint>
#include <vector>

// One queued download, made on the heap by its producer (the result frame, the device search panel)
// and owned by the download list once the list accepts it.
struct DownloadTaskRecord {
    uint8_t bByFile = 0;  // 1: the files in vecFiles; 0: the time range
    int32_t nDevId = 0;   // device id
    int32_t nChannel = 0; // channel, 0-based
    int32_t tStart = 0;   // time range start, seconds since 1970
    int32_t tEnd = 0;     // time range end
    int32_t nMode = 0;    // 2 record files, 3 time range
    uint32_t nPlayId = 0; // session of the running download, 0 until started
    std::vector<RecordFileEntry> vecFiles;
    int32_t nState = 0; // 0 waiting, 1 downloading, 2 stopped, 3 complete, 4 failed
    int64_t offlineSinceMs = 0; // waiting: since when its device is offline (list clock), 0 while it is not
    int32_t restarts = 0;       // starts again by itself after its transfer broke off
};
