// The relay server's answer about a device: status 0 reachable, 1 not here, 2 offline.
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT DevConnInfo : public RefCounted {
public:
    void setParams(int status, int mode, const char* address, uint16_t port);

    int mStatus = 0;
    int mMode = 0;
    uint16_t mPort = 0;
    char mAddress[16] = {};
};

} // namespace vantor
