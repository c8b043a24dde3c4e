#pragma once

// What a vendor adapter's tests against the device simulator share: the simulator with a set of
// devices, and a scratch SDK folder holding the adapter, its outside libraries and its settings
// file, from which the adapter is loaded as the client loads it and initialised.

#include "AdapterLibrary.h"
#include "DevsimFixture.h"
#include "ScratchSdkFolder.h"

#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

class VendorDeviceBed {
public:
    struct Setup {
        std::vector<devsim::DevsimDeviceSpec> devices;
        std::vector<std::string> libraries; // built files: the adapter first, then its outside libraries
        std::string settingsFile, settings; // the adapter's settings file (none when settings is empty)
        int fac = 0;                        // the maker number Korv_InitSDK gets
    };

    // lumeLibraries: built files the adapter finds in SDK/LumeSDK.
    bool Start(const Setup& setup, std::string* error, const std::vector<std::string>& lumeLibraries = {});
    ~VendorDeviceBed();

    devsim::DevsimFixture& Sim() { return *m_sim; }
    AdapterLibrary& Adapter() { return m_adapter; }
    int Port(const std::string& key) const { return m_sim->devicePort(key); }
    std::string Command(const std::string& line) { return m_sim->command(line); }
    // A login to a device of the simulator as admin/admin; 0 on failure.
    int Login(const std::string& key, LoginDeviceInfo* info = nullptr, const char* address = "127.0.0.1");
    // A function of a library the adapter loaded from beside itself (by file name); null if none.
    void* Hook(const std::string& library, const char* name);

private:
    std::unique_ptr<devsim::DevsimFixture> m_sim;
    ScratchSdkFolder m_sdk;
    AdapterLibrary m_adapter;
};

// The answer of a record query; the callback runs on the adapter's query thread.
struct QueryAnswer {
    std::mutex mutex;
    int count = -99; // -99 until the answer came
    std::vector<RecordFileEntry> entries;
    static void Callback(const RecordFileEntry* records, int count, void* user);
};

// Local midnight of yesterday: a whole day of finished recordings on every simulated channel.
int YesterdayStart();

// Waits (at most timeoutMs) until until() holds.
template <typename Until> bool WaitUntil(Until until, int timeoutMs = 15000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (until())
            return true;
        usleep(10000);
    }
    return until();
}
