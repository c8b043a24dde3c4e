#pragma once

// What the Dahua adapter's tests against the device simulator share: the simulated Dahua devices,
// the shared device bed with the adapter, the dhnetsdk stand-in and the parser library in
// LumeSDK, and the stand-in's test hooks.

#include "VendorDeviceBed.h"

#include "dhnetsdk.h"

#include <string>
#include <vector>

class DahuaBed : public VendorDeviceBed {
public:
    // Devices: "dvr" (4 channels, type byte 0, a talk channel, 2 disks), "type<N>" (2 channels,
    // type byte N, for N in kTypeBytes), "other" (a device of another maker). User admin, password
    // admin.
    static constexpr int kTypeBytes[] = {0, 25, 255, 3, 26, 20, 28, 31};
    static std::vector<devsim::DevsimDeviceSpec> Devices();

    bool Start(const std::string& settings, std::string* error);

    // The stand-in's test hooks, from the copy the adapter loaded.
    int (*PostMessage)(int32_t, int, const char*, uint32_t) = nullptr;
    void (*AddSearchAnswer)(const char*, const char*, int) = nullptr;
    uint32_t (*CallCount)() = nullptr;
    void (*RefuseDataCallback)(int) = nullptr;
};
