// A process-wide server address (dotted IPv4) and port that the consumer or a test may replace;
// any thread.
#pragma once

#include "vantor/Mutex.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

class AddressSetting {
public:
    AddressSetting(const char* address, uint16_t port);

    // Replaces the address when text is dotted IPv4 of at most 15 characters; false otherwise.
    bool setAddress(const char* text);
    void setPort(uint16_t port);
    // 0 with the address copied (cut to length and terminated), -1 when none is stored.
    int getAddress(char* buffer, size_t length);
    uint16_t getPort();

private:
    Mutex mLock;
    char mAddress[16] = {};
    uint16_t mPort;
};

} // namespace vantor
