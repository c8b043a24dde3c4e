// A device's relay and rendezvous server: by address (kind 1) or by host name (kind 2).
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT BrinSvrInfo : public RefCounted {
public:
    static constexpr uint16_t kDefaultUdpPort = 28678;

    void setParams(const char* text, uint16_t port, uint16_t udpPort);

    char mAddress[16] = {};
    char mHostName[64] = {};
    uint16_t mPort = 0;
    uint16_t mUdpPort = 0;
    int mKind = 0;
};

} // namespace vantor
