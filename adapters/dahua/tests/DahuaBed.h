#pragma once

// What the Dahua adapter's tests against the device simulator share: the simulator with a set of
// Dahua devices, and a scratch SDK folder holding the adapter, the dhnetsdk stand-in, the parser
// library in LumeSDK and the adapter's settings file, from which the adapter is loaded as the
// client loads it.

#include "AdapterLibrary.h"
#include "DevsimFixture.h"
#include "ScratchSdkFolder.h"

#include "dhnetsdk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class DahuaBed {
public:
    // Devices: "dvr" (4 channels, type byte 0, a talk channel, 2 disks), "type<N>" (1 channel,
    // type byte N, for N in kTypeBytes), "other" (a device of another maker). User admin, password
    // admin.
    static constexpr int kTypeBytes[] = {0, 25, 255, 3, 26, 20, 28, 31};
    static std::vector<devsim::DevsimDeviceSpec> Devices();

    bool Start(const std::string& settings, std::string* error);
    ~DahuaBed();

    devsim::DevsimFixture& Sim() { return *m_sim; }
    AdapterLibrary& Adapter() { return m_adapter; }
    int Port(const std::string& key) const { return m_sim->devicePort(key); }
    int Login(const std::string& key, LoginDeviceInfo* info = nullptr);

    // The stand-in's test hooks, from the copy the adapter loaded.
    int (*PostMessage)(int32_t, int, const char*, uint32_t) = nullptr;
    void (*AddSearchAnswer)(const char*, const char*, int) = nullptr;
    uint32_t (*CallCount)() = nullptr;

private:
    std::unique_ptr<devsim::DevsimFixture> m_sim;
    ScratchSdkFolder m_sdk;
    AdapterLibrary m_adapter;
};

// Waits (at most timeoutMs) until until() holds.
template <typename Until> bool WaitUntil(Until until, int timeoutMs = 15000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (until())
            return true;
        usleep(10000);
    }
    return until();
}
