#pragma once

// A LAN search through an adapter's export as the client runs it, with marks that show what the
// adapter wrote: one slot more than it may fill, every slot named "kept" and the spare slot's port
// -3 beforehand, the count -7.

#include "AdapterLibrary.h"
#include "DevsimFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct LanSearchRun {
    static constexpr size_t kSlots = 101;

    LanSearchRun(AdapterLibrary& adapter, int timeoutMs) : results(kSlots) {
        for (DeviceSearchResult& r : results)
            std::strcpy(r.name, "kept");
        results[kSlots - 1].port = -3;
        searched = adapter.Korv_SearchDevice(results.data(), &count, timeoutMs);
    }
    // The slots the adapter said it filled (none for a negative count).
    std::vector<DeviceSearchResult> Filled() const {
        const size_t n = count > 0 ? std::min(size_t(count), kSlots) : 0;
        return {results.begin(), results.begin() + long(n)};
    }
    // Whether the search succeeded with expected results and left the spare slot alone.
    ::testing::AssertionResult Wrote(int expected) const {
        if (!searched || count != expected || results[kSlots - 1].port != -3)
            return ::testing::AssertionFailure() << "searched " << searched << ", count " << count << " (expected "
                                                 << expected << "), spare port " << results[kSlots - 1].port;
        return ::testing::AssertionSuccess();
    }

    std::vector<DeviceSearchResult> results;
    int count = -7;
    bool searched = false;
};

// Whether a search result carries the search login of the adapter's settings (operator/sesame),
// the maker number fac and the own address of the simulated device that listens on its port.
inline ::testing::AssertionResult HasSearchLogin(const DeviceSearchResult& r, int fac,
                                                 const devsim::DevsimFixture& sim) {
    std::string address = "(no device on the port)";
    for (const devsim::DevsimDeviceSpec& d : sim.devices())
        if (sim.devicePort(d.key) == r.port)
            address = sim.deviceAddress(d.key);
    if (std::string(r.userName) != "operator" || std::string(r.password) != "sesame" ||
        std::string(r.address) != address || r.fac != fac)
        return ::testing::AssertionFailure() << "result " << r.mac << ": " << r.userName << "/" << r.password << " at "
                                             << r.address << " (device at " << address << "), maker " << r.fac;
    return ::testing::AssertionSuccess();
}
