#pragma once

// What the Hikvision adapter's tests against the device simulator share: the simulator with a set
// of Hikvision devices (and one of the maker's own), and a scratch SDK folder holding the adapter,
// its two stand-ins and its settings file, from which the adapter is loaded as the client loads it.

#include "VendorDeviceBed.h"

#include <cstdint>
#include <string>
#include <vector>

class HikvisionBed : public VendorDeviceBed {
public:
    // Devices: "nvr" (8 IP channels from SDK number 33, type code 27, 4 inputs), "hybrid" (4 analog
    // from 1 and 4 IP from 33, 20 inputs), "ipc" (type code 45), "quiet" (reports no analog, input
    // or output counts), "decoder" (type code 2203), "own" (the maker's own). User admin, password
    // admin.
    static std::vector<devsim::DevsimDeviceSpec> Devices();

    // Starts the simulator, assembles the SDK folder (with settings when given) and loads and
    // initialises the adapter with the maker number.
    bool Start(const std::string& settings, int fac, std::string* error);

    // The stand-ins' test hooks, from the copies the adapter loaded.
    void (*SetReconnectInterval)(uint32_t) = nullptr;
    void (*SetAnswerCopies)(int) = nullptr;
};
