#include "DeadAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devsim {

namespace {

// A non-blocking connect to address; its descriptor, -1 when it could not be begun.
int BeginConnect(const sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the connect of fd has completed within waitMs.
bool Connected(int fd, int waitMs) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    return poll(&p, 1, waitMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

DeadAddress::DeadAddress(const std::string& address) : m_address(address) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 || (ntohl(where.sin_addr.s_addr) >> 24) != 127)
        return;
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t size = sizeof where;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        listen(m_listener, 0) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &size) != 0)
        return;
    // The first connect fills the backlog; a second one that is not taken shows it is full.
    m_filler = BeginConnect(where);
    if (m_filler < 0 || !Connected(m_filler, 2000))
        return;
    const int probe = BeginConnect(where);
    const bool full = probe >= 0 && !Connected(probe, 200);
    if (probe >= 0)
        close(probe);
    if (full)
        m_port = ntohs(where.sin_port);
}

DeadAddress::~DeadAddress() {
    if (m_filler >= 0)
        close(m_filler);
    if (m_listener >= 0)
        close(m_listener);
}

} // namespace devsim
