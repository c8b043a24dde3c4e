// Serves one simulated device on its loopback TCP port: logins with their requests and events,
// and media connections (live, playback, download, talk), one thread per connection.
#pragma once

#include "SimDevice.h"

#include <functional>
#include <mutex>

namespace devsim {

class DeviceServer {
public:
    explicit DeviceServer(SimDevice& device) : m_device(device) {}
    // Listens on 127.0.0.1:port and on the device's own address at the same port (0: any port free
    // on both) and starts accepting; false on failure.
    bool start(int port);
    int port() const { return m_port; }
    // Listens at port on 127.0.0.1 and on address instead (the old listeners close; open connections
    // stay).
    bool moveTo(int port, uint32_t address);

private:
    void serve(std::shared_ptr<DevsimConnection> conn);
    void serveLogin(const std::shared_ptr<DevsimConnection>& conn, Reader& r);
    void serveMedia(const std::shared_ptr<DevsimConnection>& conn, Reader& r);
    void serveLive(const std::shared_ptr<DevsimConnection>& conn, Reader& r);
    void serveRecorded(const std::shared_ptr<DevsimConnection>& conn, Reader& r, bool download);
    void serveTalk(const std::shared_ptr<DevsimConnection>& conn);

    SimDevice& m_device;
    // Opens the two listening sockets and starts accepting on both; false (nothing open) on failure.
    bool listen(int& port);

    std::mutex m_listenLock;
    int m_listenFds[2] = {-1, -1};
    int m_port = 0;
};

// Accepts connections on a listening socket until it is shut down, each served on its own detached
// thread; the socket is closed when the loop ends.
void acceptForever(int listenFd, std::function<void(int fd)> serve);

// Reads media controls until the connection ends; each one goes to onControl (under no lock).
void readControls(DevsimConnection& conn, const std::function<void(int32_t control, int32_t value)>& onControl);

// The ports of the demo installation (its devices, control and search ports).
constexpr int kDemoPortFirst = 37000;
constexpr int kDemoPortLast = 37099;

// Opens a socket bound to address:port (host order; a listening one for TCP); returns the fd (port
// receives the bound port) or -1. Port 0 asks for a free port outside the demo installation's.
int listenLoopback(int& port, int type, uint32_t address = 0x7F000001);

} // namespace devsim
