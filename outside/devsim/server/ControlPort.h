// The scripting port of the simulator: one text command a line on 127.0.0.1, one answer line
// ("OK ..." or "ERR ..."). See ../README.md for the commands.
#pragma once

#include "SimDevice.h"

namespace devsim {

class ControlPort {
public:
    explicit ControlPort(std::vector<SimDevice*> devices) : m_devices(std::move(devices)) {}
    bool start(int port);
    int port() const { return m_port; }
    // Runs one command line; the answer without its newline.
    std::string execute(const std::string& line);

private:
    void serve(int fd);
    SimDevice* find(const std::string& key) const;
    std::vector<SimDevice*> m_devices;
    int m_fd = -1;
    int m_port = 0;
};

} // namespace devsim
