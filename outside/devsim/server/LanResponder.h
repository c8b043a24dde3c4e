// Answers LAN searches on a loopback UDP port: a datagram "VDSRCH1" (8 bytes with its NUL) gets one
// datagram "VDLAN1" + 312-byte entry per answering device of the maker's own ("native"); "VDSRCH2" +
// a maker name gets one "VDLAN2" + MakerLanEntry per answering device of that maker; "VDSET1" +
// 144-byte network block gets "VDSETOK" + int32 result (1 taken by the device with that MAC, -1 none).
// A device's answers come from its own loopback address; answers of no device from 127.0.0.1.
#pragma once

#include "SimDevice.h"

namespace devsim {

class LanResponder {
public:
    explicit LanResponder(std::vector<SimDevice*> devices) : m_devices(std::move(devices)) {}
    bool start(int port);
    int port() const { return m_port; }

private:
    void run();
    std::vector<SimDevice*> m_devices;
    std::vector<int> m_replyFds; // per device: a socket bound to its address
    int m_fd = -1;
    int m_port = 0;
};

} // namespace devsim
