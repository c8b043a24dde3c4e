// The INI file of simulated devices (see ../README.md for its keys).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

struct DeviceConfig {
    std::string key; // the section name: how the control port names the device
    std::string name, kind = "DVR", maker = "native", user = "admin", password, deviceId, mac, model, firmware;
    int port = 0;
    int channels = 4, alarmInputs = 0, alarmOutputs = 0, talkChannels = 1, ipChannels = 0, disks = 1;
    int deviceType = 0; // from kind
    // The maker personality (vendor stand-ins): type code (-1: from the kind), the analog count a
    // login reports (-1: the real one), SDK numbers of the first analog and the first IP channel.
    int typeCode = -1, reportedAnalog = -1, firstAnalog = 1, firstIp = 33;
    // The device's own loopback address (host order), 127.0.0.2 for the first device of the file,
    // 127.0.0.3 for the second and so on: it listens there as well as on 127.0.0.1, and answers
    // LAN searches from there with that address.
    uint32_t address = 0;
    // A decoder's channel-source records, seeded from the file of the key Tours (empty: none).
    std::vector<uint8_t> tourRecords;
};

// The dotted text of an address in host order.
std::string addressText(uint32_t address);

struct SimConfig {
    int controlPort = 37010;
    int searchPort = 37020;
    int frameRate = 25;
    int mainWidth = 704, mainHeight = 576, subWidth = 352, subHeight = 288;
    int mainBitrate = 0, subBitrate = 0; // kbit/s; 0: the plain test picture
    std::vector<DeviceConfig> devices;
};

// Reads the file; false with a message in error when it cannot be read or is inconsistent.
bool loadSimConfig(const std::string& path, SimConfig& out, std::string& error);

} // namespace devsim
