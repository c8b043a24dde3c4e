#pragma once

#include "DeviceAdapterTypes.h"

#include <QMetaType>

#include <cstdint>

// The records a search found. Copies share the array: the one who built the result owns it (the
// playback store for device searches, until the result is removed). A receiver that keeps the records
// copies them on receipt, so the record only travels by direct calls between objects of one thread.
struct RQ_Record_Result_Info {
    int32_t nCount = 0;    // records in pRecords
    int32_t nNewCount = 0; // records the latest device answer added
    RecordFileEntry* pRecords = nullptr;
    int32_t nReserved1 = 0;
    int32_t nReserved2 = 0;
};

Q_DECLARE_METATYPE(RQ_Record_Result_Info)
