#include "vantor/LanDevice.h"

#include "vantor/TunlUtils.h"

namespace vantor {

void LanDevice::setParams(const char* address, uint16_t primaryPort, uint16_t secondaryPort) {
    copyText(mAddress, sizeof(mAddress), address);
    mPrimaryPort = primaryPort;
    mSecondaryPort = secondaryPort;
}

} // namespace vantor
