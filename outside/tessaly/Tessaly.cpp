// Tessaly over the simulator: a mapping asks the simulator's registry (control port) where the
// device with the id listens, then forwards every connection of a new 127.0.0.1 listener there.
#include "Tessaly.h"

#include "DevsimConnection.h"
#include "DevsimControl.h"

#include <arpa/inet.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Shared by the registry, the acceptor and one forward thread per connection, so it lives until
// the last of them lets go. The mutex guards fds and closed.
struct Mapping {
    int server = 0;
    int listenFd = -1;
    int devicePort = 0;
    std::mutex mutex;
    std::vector<int> fds; // open connection ends, shut down when the mapping goes
    // A forward that was still connecting to the device checks this before it adds its two ends.
    bool closed = false;
    std::thread acceptor;
};

struct Server {
    std::string host;
    int port = 0;
};

// Never destroyed: a mapping's threads may still run while the process exits.
struct Registry {
    std::mutex mutex;
    std::map<int, Server> servers;
    std::map<uint16_t, std::shared_ptr<Mapping>> mappings;
    int nextServer = 1;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Copies one direction until input ends or fails, then passes the end on as a half-close, so the
// opposite direction can still finish. When sending fails, the reading side is shut down both
// ways, as its data has nowhere to go.
void pump(int from, int to) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(from, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        ssize_t off = 0;
        // send may take only part of the data: with n = 1000 and w = 400, the next call offers the
        // 600 bytes from offset 400.
        while (off < n) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE
            // would by default end the process.
            ssize_t w = ::send(to, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
            if (w <= 0) {
                ::shutdown(from, SHUT_RDWR);
                return;
            }
            off += w;
        }
    }
    ::shutdown(to, SHUT_WR);
}

// Runs on a detached thread of its own and owns the client descriptor, which is closed on every
// path out.
void forward(std::shared_ptr<Mapping> m, int client) {
    auto device = devsim::DevsimConnection::connectTo("127.0.0.1", m->devicePort, 5000);
    if (!device) {
        ::close(client);
        return;
    }
    // The duplicate is a descriptor of this function's own, which stays open when the connection
    // object is dropped on the next line.
    int dfd = dup(device->fd());
    device.reset();
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->closed || dfd < 0) {
            ::close(client);
            if (dfd >= 0)
                ::close(dfd);
            return;
        }
        m->fds.push_back(client);
        m->fds.push_back(dfd);
    }
    // One pump for each direction: the new thread carries device to client, this one client to
    // device. Both must have ended before the descriptors are closed.
    std::thread back(pump, dfd, client);
    pump(client, dfd);
    back.join();
    // Removing and closing under one lock keeps closeMapping from shutting down a descriptor
    // number that the system has already given to another socket.
    std::lock_guard<std::mutex> lock(m->mutex);
    for (int fd : {client, dfd}) {
        for (auto it = m->fds.begin(); it != m->fds.end(); ++it)
            if (*it == fd) {
                m->fds.erase(it);
                break;
            }
        ::close(fd);
    }
}

void acceptLoop(std::shared_ptr<Mapping> m) {
    for (;;) {
        int fd = ::accept4(m->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A signal, or a client that gave up before it was accepted, does not mean the
            // listener has ended.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // the listener was shut down
        }
        std::thread(forward, m, fd).detach();
    }
}

// Closes the listener of a mapping that has left the registry, and every connection it carried.
void closeMapping(Mapping& m) {
    ::shutdown(m.listenFd, SHUT_RDWR);
    // The shutdown above wakes the blocked accept. Joining before the close means the acceptor
    // cannot call accept on a number that has been reused.
    m.acceptor.join();
    ::close(m.listenFd);
    std::lock_guard<std::mutex> lock(m.mutex);
    // Setting the flag and walking the list under one lock leaves no gap: a connection is either
    // in the list and shut down here, or its forward sees closed and gives up. The descriptors are
    // only shut down, since forward closes them.
    m.closed = true;
    for (int fd : m.fds)
        ::shutdown(fd, SHUT_RDWR);
}

} // namespace

extern "C" {

int TESSALY_F_DNP_CreateDevNetPortServer(const char* host, uint16_t port, const char*, const char*) {
    Server s;
    s.host = host && *host ? host : "127.0.0.1";
    s.port = port ? port : devsim::defaultControlPort();
    Registry& g = registry();
    std::lock_guard<std::mutex> lock(g.mutex);
    int id = g.nextServer++;
    g.servers[id] = s;
    return id;
}

int TESSALY_F_DNP_AddPortByChNo(int server, const char* deviceId, int channel, uint16_t* localPort, int timeoutMs) {
    // A space or line break in the id would run into the text command that is built from it below.
    if (!deviceId || !*deviceId || !localPort || channel != 1 ||
        std::string(deviceId).find_first_of(" \n") != std::string::npos)
        return TESSALY_ERR_ARGUMENT;
    Server s;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().servers.find(server);
        if (it == registry().servers.end())
            return TESSALY_ERR_ARGUMENT;
        // Copied out so that the registry is not locked during the control request, which may last
        // as long as the timeout.
        s = it->second;
    }
    std::string answer =
        devsim::controlCommand(s.host, s.port, std::string("where ") + deviceId, timeoutMs > 0 ? timeoutMs : 5000);
    if (answer.empty())
        return TESSALY_ERR_SERVER;
    if (answer.compare(0, 3, "OK ") != 0)
        return TESSALY_ERR_NO_DEVICE;
    auto m = std::make_shared<Mapping>();
    m->server = server;
    // Skips the three characters of the prefix: "OK 41000" gives 41000.
    m->devicePort = atoi(answer.c_str() + 3);
    m->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so bind picks a free one and getsockname writes it back into
    // addr.
    if (m->listenFd < 0 || ::bind(m->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m->listenFd, 16) != 0 || getsockname(m->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (m->listenFd >= 0)
            ::close(m->listenFd);
        return TESSALY_ERR_LISTEN;
    }
    uint16_t port = ntohs(addr.sin_port);
    m->acceptor = std::thread(acceptLoop, m);
    {
        // Listed only once the acceptor is running, so whoever removes the mapping finds a thread
        // to join.
        std::lock_guard<std::mutex> lock(registry().mutex);
        registry().mappings[port] = m;
    }
    *localPort = port;
    return TESSALY_OK;
}

int TESSALY_F_DNP_DelPort(int server, uint16_t localPort) {
    std::shared_ptr<Mapping> m;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().mappings.find(localPort);
        // A port that belongs to another server handle is treated like an unknown one.
        if (it == registry().mappings.end() || it->second->server != server)
            return TESSALY_ERR_NO_MAPPING;
        m = it->second;
        // Whoever erases the entry is the one to close the mapping, so two calls for the same port
        // cannot both join its acceptor.
        registry().mappings.erase(it);
    }
    closeMapping(*m);
    return TESSALY_OK;
}

int TESSALY_F_DNP_DestroyDevNetPortServer(int server) {
    std::vector<std::shared_ptr<Mapping>> closing;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        if (registry().servers.erase(server) == 0)
            return TESSALY_ERR_ARGUMENT;
        auto& mappings = registry().mappings;
        for (auto it = mappings.begin(); it != mappings.end();) {
            if (it->second->server == server) {
                closing.push_back(it->second);
                it = mappings.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Closed after the registry lock is released, because joining the acceptors can block.
    for (auto& m : closing)
        closeMapping(*m);
    return TESSALY_OK;
}

} // extern "C"
