#include "DahuaBed.h"

#include <cstdio>

std::vector<devsim::DevsimDeviceSpec> DahuaBed::Devices() {
    std::vector<devsim::DevsimDeviceSpec> devices;
    devsim::DevsimDeviceSpec dvr = devsim::DevsimFixture::makerDevice("dvr", "dahua", "DVR", 4, 0, "3c:ef:8c:10:00:01",
                                                                      {"TypeCode=0", "TalkChannels=1", "Disks=2"});
    dvr.model = "DH-DVR0404";
    devices.push_back(dvr);
    // The first device has the MAC ending in 01, so the eight type devices take 02 to 09.
    int n = 2;
    for (int type : kTypeBytes) {
        char mac[32];
        snprintf(mac, sizeof mac, "3c:ef:8c:10:00:%02x", n++);
        devsim::DevsimDeviceSpec d =
            devsim::DevsimFixture::makerDevice("type" + std::to_string(type), "dahua", "DVR", 2, 0, mac,
                                               {"TypeCode=" + std::to_string(type), "TalkChannels=1", "Disks=3"});
        d.model = "DH-X";
        devices.push_back(d);
    }
    // A device of another maker, which the login test expects the adapter to refuse.
    devices.push_back(devsim::DevsimFixture::makerDevice("other", "hikvision", "DVR", 4, 0, "44:19:b6:10:00:01", {}));
    return devices;
}

bool DahuaBed::Start(const std::string& settings, std::string* error) {
    Setup setup;
    setup.devices = Devices();
    setup.libraries = {DAHUA_ADAPTER_PATH, DHNETSDK_PATH};
    setup.settingsFile = "dahua_adapter.ini";
    setup.settings = settings;
    setup.fac = 3;
    // The bed must be up before the hooks are looked up, since they come from the copy of the SDK
    // that the adapter loaded.
    if (!VendorDeviceBed::Start(setup, error, {STREAM_READER_LIBRARY}))
        return false;
    // The cast is unchecked: each pointer type must match the signature of the hook it names.
    PostMessage =
        reinterpret_cast<int (*)(int32_t, int, const char*, uint32_t)>(Hook("libdhnetsdk.so", "DHSDK_TestPostMessage"));
    AddSearchAnswer =
        reinterpret_cast<void (*)(const char*, const char*, int)>(Hook("libdhnetsdk.so", "DHSDK_TestAddSearchAnswer"));
    CallCount = reinterpret_cast<uint32_t (*)()>(Hook("libdhnetsdk.so", "DHSDK_TestCallCount"));
    RefuseDataCallback = reinterpret_cast<void (*)(int)>(Hook("libdhnetsdk.so", "DHSDK_TestRefuseDataCallback"));
    // One missing hook fails the start, so tests can call all four without a null check.
    if (!PostMessage || !AddSearchAnswer || !CallCount || !RefuseDataCallback) {
        *error = "the stand-in's test hooks are missing";
        return false;
    }
    return true;
}
