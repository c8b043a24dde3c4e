#include "vantor/NetEnvironment.h"

#include "vantor/Connection.h"
#include "vantor/Mutex.h"

#include <string.h>

namespace vantor {

namespace {

Mutex gNameserverLock;
char gNameserver[16] = {};

} // namespace

void NetEnvironment::setNameserver(const char* text) {
    if (text == nullptr || strlen(text) > 15 || !is_ipv4_address(text))
        return;
    Mutex::Autolock l(gNameserverLock);
    strcpy(gNameserver, text);
}

int NetEnvironment::getNameserver(char* buffer, size_t length) {
    Mutex::Autolock l(gNameserverLock);
    if (buffer == nullptr || length == 0 || !is_ipv4_address(gNameserver))
        return -1;
    if (length > sizeof(gNameserver))
        length = sizeof(gNameserver);
    memcpy(buffer, gNameserver, length);
    buffer[length - 1] = '\0';
    return 0;
}

} // namespace vantor

extern "C" int have_nameserver(char* buffer, size_t length) {
    return vantor::NetEnvironment::getNameserver(buffer, length);
}
