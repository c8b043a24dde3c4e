/*
 * Records a server's ports and sorts its text by form: dotted IPv4 goes to mAddress as kind 1,
 * anything else to mHostName as kind 2.
 */
#include "vantor/BrinSvrInfo.h"

#include "vantor/Connection.h"
#include "vantor/TunlUtils.h"

namespace vantor {

void BrinSvrInfo::setParams(const char* text, uint16_t port, uint16_t udpPort) {
    if (is_ipv4_address(text) > 0) {
        copyText(mAddress, sizeof(mAddress), text);
        mKind = 1;
    } else {
        copyText(mHostName, sizeof(mHostName), text);
        mKind = 2;
    }
    mPort = port;
    mUdpPort = udpPort;
}

} // namespace vantor
