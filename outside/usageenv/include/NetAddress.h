// IPv4 address lists and ports for the socket helpers.
#pragma once

#include <stdint.h>
#include <vector>

typedef uint16_t portNumBits;

class Port {
public:
    explicit Port(portNumBits num /* host order */);
    portNumBits num() const { return fPortNum; } // network order

private:
    portNumBits fPortNum;
};

// The IPv4 addresses of a host text. Only dotted IPv4 text is accepted: host names are never looked
// up here, because a name lookup would block the event loop that calls this.
class NetAddressList {
public:
    explicit NetAddressList(const char* hostname);
    unsigned numAddresses() const { return static_cast<unsigned>(fAddresses.size()); }
    // The four address bytes in network order, or null when the list is empty.
    const uint8_t* firstAddress() const { return fAddresses.empty() ? nullptr : fAddresses.front().bytes; }

private:
    struct Address {
        uint8_t bytes[4];
    };
    std::vector<Address> fAddresses;
};
