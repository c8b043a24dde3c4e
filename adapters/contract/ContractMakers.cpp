/*
 * Holds the fixed table of makers the contract test runs through, and loads the simulator's demo
 * devices from their settings file. The table is built on first use and handed out by reference.
 * The reader works line by line: a section header starts a new device spec, and the key lines
 * after it fill that spec until the next header.
 */
#include "ContractMakers.h"

#include <fstream>
#include <map>

const std::vector<ContractMaker>& ContractMakers() {
    // Values are given by position, so their order must follow the fields of ContractMaker. An
    // entry that stops early keeps the defaults for the rest: "teksdk" leaves out offersDownload,
    // while "jovision" and "ync" leave out tellsSilentLogin as well, so these stay false.
    static const std::vector<ContractMaker> makers = {
        {"hikvision",
         "hiknvr",
         {HIKVISION_ADAPTER_PATH, HCNETSDK_PATH, SADP_PATH},
         {},
         "hikvision_adapter.ini",
         4,
         4,
         true,
         true,
         true,
         true,
         true,
         true},
        {"gtnet",
         "gtcam",
         {GTNET_ADAPTER_PATH, GTNETSDK_PATH},
         {},
         "gtnet_adapter.ini",
         9,
         2,
         false,
         false,
         true,
         true,
         true,
         true},
        {"teksdk",
         "tekcam",
         {TEKSDK_ADAPTER_PATH, TEKSDK_PATH, DADS_PATH},
         {},
         "teksdk_adapter.ini",
         6,
         2,
         false,
         true,
         false,
         false,
         true},
        {"dahua",
         "dhdvr",
         {DAHUA_ADAPTER_PATH, DHNETSDK_PATH},
         {STREAM_READER_LIBRARY},
         "dahua_adapter.ini",
         3,
         1,
         false,
         true,
         true,
         true,
         true,
         true},
        {"jovision",
         "jvcam",
         {JOVISION_ADAPTER_PATH, JCSDK_PATH},
         {},
         "jovision_adapter.ini",
         12,
         2,
         false,
         false,
         false,
         false},
        {"ync",
         "yncam",
         {YNCSTREAM_ADAPTER_PATH, YNCSTREAM_PATH, AUTOSEARCH_PATH},
         {},
         "yncstream_adapter.ini",
         8,
         2,
         false,
         false,
         false,
         false},
    };
    return makers;
}

bool ReadDemoDevices(const std::string& path, std::vector<devsim::DevsimDeviceSpec>* devices) {
    std::ifstream in(path);
    if (!in)
        return false;
    // Cleared after the open succeeded, so an unreadable path leaves the caller's list as it was.
    devices->clear();
    devsim::DevsimDeviceSpec* d = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // For "[cam1]" the bracket is at 5, so four characters from position 1 give "cam1".
            const std::string key = line.substr(1, line.find(']') - 1);
            if (key == "General") {
                // With no current device, the keys of this section are skipped below.
                d = nullptr;
                continue;
            }
            devices->emplace_back();
            // Taken anew after each emplace_back, because a growing vector may move its elements
            // and leave older pointers dangling.
            d = &devices->back();
            d->key = key;
            continue;
        }
        const size_t eq = line.find('=');
        if (!d || eq == std::string::npos)
            continue;
        // Split at the first '=', so "Password=a=b" gives the value "a=b". Blanks are not trimmed:
        // "Name =x" does not match "Name" and ends up in extraKeys.
        const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        const std::map<std::string, std::string*> texts = {
            {"Name", &d->name}, {"Kind", &d->kind},   {"User", &d->user},   {"Password", &d->password},
            {"MAC", &d->mac},   {"Model", &d->model}, {"Maker", &d->maker}, {"DeviceId", &d->deviceId}};
        const std::map<std::string, int*> numbers = {{"Channels", &d->channels},
                                                     {"AlarmInputs", &d->alarmInputs},
                                                     {"AlarmOutputs", &d->alarmOutputs},
                                                     {"IpChannels", &d->ipChannels}};
        if (auto t = texts.find(k); t != texts.end())
            *t->second = v;
        else if (auto n = numbers.find(k); n != numbers.end())
            *n->second = std::stoi(v);
        else if (k != "Port") // the fixture chooses free ports
            d->extraKeys.push_back(line);
    }
    // A readable file without a device section is also false.
    return !devices->empty();
}
