#pragma once

// The demo installation's camera devices as the simulator serves them: the three devices of the maker's
// own adapter and one of each of the six vendor adapters, under the names, ports and ids of the shipped
// data.xml (outside/devsim/demo-devices.ini has the same).

#include "DevsimFixture.h"

#include <vector>

// The simulator's standard devices ("dvr", "ipc", "nvr": the kinds and counts of the installation's
// native demo devices) under the demo devices' names.
inline std::vector<devsim::DevsimDeviceSpec> DemoNativeDevices() {
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    for (devsim::DevsimDeviceSpec& device : devices)
        device.name = device.key == "dvr" ? "Demo DVR 4ch" : device.key == "ipc" ? "Demo IP Camera" : "Demo NVR 8ch";
    return devices;
}

// One camera of a demo device: the simulator's key, the data.xml id and port, the channel it plays.
struct Camera {
    const char* key;
    const char* shippedPort;
    int deviceId;
    const char* maker; // "native" for the maker's own devices
};

inline const Camera kCameras[] = {
    {"dvr", "37001", 2, "native"},       {"ipc", "37002", 3, "native"},     {"nvr", "37003", 4, "native"},
    {"hiknvr", "37004", 5, "hikvision"}, {"gtcam", "37005", 6, "gtnet"},    {"dhdvr", "37006", 7, "dahua"},
    {"tekcam", "37007", 8, "teksdk"},    {"jvcam", "37008", 9, "jovision"}, {"yncam", "37009", 10, "ync"},
};
constexpr int kCameraCount = int(sizeof kCameras / sizeof kCameras[0]);

inline devsim::DevsimDeviceSpec Named(devsim::DevsimDeviceSpec d, const char* name, int alarmInputs, int alarmOutputs) {
    d.name = name;
    d.alarmInputs = alarmInputs;
    d.alarmOutputs = alarmOutputs;
    return d;
}

// The simulated devices as outside/devsim/demo-devices.ini has them.
inline std::vector<devsim::DevsimDeviceSpec> DemoCameraDevices() {
    using devsim::DevsimFixture;
    std::vector<devsim::DevsimDeviceSpec> devices = DemoNativeDevices();
    devices.push_back(Named(DevsimFixture::makerDevice("hiknvr", "hikvision", "NVR", 8, 8, "02:48:4b:00:00:04",
                                                       {"TypeCode=96", "FirstIp=33"}),
                            "Demo Hikvision NVR", 4, 1));
    devices.push_back(Named(DevsimFixture::makerDevice("gtcam", "gtnet", "IPC", 1, 0, "02:47:54:00:00:05", {"Disks=1"}),
                            "Demo gtnet Camera", 2, 1));
    devices.push_back(Named(DevsimFixture::makerDevice("dhdvr", "dahua", "DVR", 4, 0, "3c:ef:8c:00:00:06",
                                                       {"TalkChannels=1", "TypeCode=0"}),
                            "Demo Dahua DVR", 4, 1));
    devices.push_back(Named(DevsimFixture::makerDevice("tekcam", "teksdk", "IPC", 1, 0, "02:54:4b:00:00:07", {}),
                            "Demo teksdk Camera", 1, 1));
    devices.push_back(
        Named(DevsimFixture::makerDevice("jvcam", "jovision", "IPC", 1, 0, "02:4a:56:00:00:08", {"TypeCode=3"}),
              "Demo Jovision Camera", 0, 0));
    devices.push_back(Named(DevsimFixture::makerDevice("yncam", "ync", "IPC", 1, 0, "02:59:4e:00:00:09", {}),
                            "Demo ync Camera", 0, 0));
    return devices;
}
