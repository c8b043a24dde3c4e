#include "vantor/DevConnInfo.h"

#include "vantor/TunlUtils.h"

namespace vantor {

void DevConnInfo::setParams(int status, int mode, const char* address, uint16_t port) {
    mStatus = status;
    mMode = mode;
    copyText(mAddress, sizeof(mAddress), address);
    mPort = port;
}

} // namespace vantor
