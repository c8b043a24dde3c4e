/*
 * Keeps ports in network order and accepts only dotted IPv4 text; null or a host name leaves the
 * list empty.
 */
#include "NetAddress.h"

#include <arpa/inet.h>
#include <string.h>

Port::Port(portNumBits num) : fPortNum(htons(num)) {}

NetAddressList::NetAddressList(const char* hostname) {
    in_addr addr;
    if (hostname != nullptr && inet_pton(AF_INET, hostname, &addr) == 1) {
        Address a;
        memcpy(a.bytes, &addr.s_addr, 4);
        fAddresses.push_back(a);
    }
}
