#pragma once

#include <QString>

#include <cstdint>

// A device family offered by a loaded catalogue entry: shown by the device pages.
struct SdkInfoRecord {
    uint8_t enabled = 1;
    int32_t fac = 0;
    QString Info;
};
