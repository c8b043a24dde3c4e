// The echo device (tunlio_echo_device) run as a child process: started with a gid, it reports its
// LAN search and data ports; stopping closes its input and waits for it to end.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace consumer {

class EchoDeviceProcess {
public:
    EchoDeviceProcess() = default;
    ~EchoDeviceProcess();
    EchoDeviceProcess(const EchoDeviceProcess&) = delete;
    EchoDeviceProcess& operator=(const EchoDeviceProcess&) = delete;

    // Starts the program and waits (bounded) for its ports; false when it did not come up.
    bool start(const std::string& program, const std::string& gid);
    // Ends the device: 0 when it exited cleanly.
    int stop();

    uint16_t searchPort() const { return mSearchPort; }
    uint16_t dataPort() const { return mDataPort; }

private:
    pid_t mPid = -1;
    int mInput = -1;
    uint16_t mSearchPort = 0;
    uint16_t mDataPort = 0;
};

} // namespace consumer
