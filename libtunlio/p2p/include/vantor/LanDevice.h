// Where LAN search found a device.
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT LanDevice : public RefCounted {
public:
    void setParams(const char* address, uint16_t primaryPort, uint16_t secondaryPort);

    uint16_t mPrimaryPort = 0; // the device's reliable-UDP port
    uint16_t mSecondaryPort = 0;
    char mAddress[16] = {};
};

} // namespace vantor
