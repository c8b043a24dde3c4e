#pragma once

// The six vendor adapters as the contract test meets them: the files the client's SDK folder holds
// for each, its demo device of the simulator, what its device reports, and which of the optional
// operations the maker's SDK offers at all.

#include "DevsimFixture.h"

#include <ostream>
#include <string>
#include <vector>

struct ContractMaker {
    std::string name;                   // test name and label suffix
    std::string device;                 // key of the demo device
    std::vector<std::string> libraries; // the adapter first, then its outside libraries
    std::vector<std::string> lumeLibraries;
    std::string settingsFile;
    int fac = 0;
    int deviceKind = 0; // what the login reports for the demo device
    bool reportsIpChannels = false;
    bool offersPtz = false, offersTalk = false, offersPlayback = false;
    bool tellsSilentLogin = false; // its SDK tells a login that got no answer from a device not reached
    bool offersDownload = false;   // its SDK downloads a listed recording file
};

const std::vector<ContractMaker>& ContractMakers();
// Names the maker in test messages.
inline void PrintTo(const ContractMaker& maker, std::ostream* out) {
    *out << maker.name;
}

// The demo devices of the simulator's own file, as fixture specs; false when it cannot be read.
bool ReadDemoDevices(const std::string& path, std::vector<devsim::DevsimDeviceSpec>* devices);
