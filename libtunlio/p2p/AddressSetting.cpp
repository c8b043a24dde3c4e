/*
 * Holds an IPv4 address and a port that threads may share: each access after construction takes
 * mLock, and getAddress() hands out a copy.
 */
#include "vantor/AddressSetting.h"

#include "vantor/Connection.h"
#include "vantor/TunlUtils.h"

#include <string.h>

namespace vantor {

AddressSetting::AddressSetting(const char* address, uint16_t port) : mPort(port) {
    setAddress(address);
}

bool AddressSetting::setAddress(const char* text) {
    if (text == nullptr || strlen(text) > 15 || !is_ipv4_address(text))
        return false;
    Mutex::Autolock l(mLock);
    strcpy(mAddress, text);
    return true;
}

void AddressSetting::setPort(uint16_t port) {
    Mutex::Autolock l(mLock);
    mPort = port;
}

int AddressSetting::getAddress(char* buffer, size_t length) {
    Mutex::Autolock l(mLock);
    if (buffer == nullptr || length == 0 || mAddress[0] == '\0')
        return -1;
    copyText(buffer, length < sizeof(mAddress) ? length : sizeof(mAddress), mAddress);
    return 0;
}

uint16_t AddressSetting::getPort() {
    Mutex::Autolock l(mLock);
    return mPort;
}

} // namespace vantor
