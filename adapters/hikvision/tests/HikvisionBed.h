#pragma once

// What the Hikvision adapter's tests against the device simulator share: the simulator with a set
// of Hikvision devices (and one of the maker's own), and a scratch SDK folder holding the adapter,
// its two stand-ins and its settings file, from which the adapter is loaded as the client loads it.

#include "AdapterLibrary.h"
#include "DevsimFixture.h"
#include "ScratchSdkFolder.h"

#include <cstdint>
#include <memory>
#include <unistd.h>
#include <string>

class HikvisionBed {
public:
    // Devices: "nvr" (8 IP channels from SDK number 33, type code 27, 4 inputs), "hybrid" (4 analog
    // from 1 and 4 IP from 33, 20 inputs), "ipc" (type code 45), "quiet" (reports no analog, input
    // or output counts), "decoder" (type code 2203), "own" (the maker's own). User admin, password
    // admin.
    static std::vector<devsim::DevsimDeviceSpec> Devices();

    // Starts the simulator, assembles the SDK folder (with settings when given) and loads and
    // initialises the adapter with the maker number.
    bool Start(const std::string& settings, int fac, std::string* error);
    ~HikvisionBed();

    devsim::DevsimFixture& Sim() { return *m_sim; }
    AdapterLibrary& Adapter() { return m_adapter; }
    int Port(const std::string& key) const { return m_sim->devicePort(key); }
    // A login to a device of the simulator as admin; 0 on failure.
    int Login(const std::string& key, LoginDeviceInfo* info = nullptr, const char* address = "127.0.0.1");

    // The stand-ins' test hooks, from the copies the adapter loaded.
    void (*SetReconnectInterval)(uint32_t) = nullptr;
    void (*SetAnswerCopies)(int) = nullptr;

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
