#pragma once

#include <QString>

struct DEVICE_INFO;

// Where a device is reached for its login, and whether something answers there.
class LoginAddress {
public:
    // The address the adapter is given: the first address of a host name (mode 1), else the
    // record's address as it stands (an IP address, a DDNS answer, a peer-to-peer id).
    static QString Of(const DEVICE_INFO& device);
    // Whether something takes a TCP connection at the device's address and port within timeoutMs.
    // Only a device reached directly at an address of its own (mode 0 or 1) can be asked; any other
    // is not. Blocks.
    static bool Answers(const DEVICE_INFO& device, int timeoutMs);
};
