/*
 * Listens on a loopback address without ever accepting, so the kernel alone completes the
 * connects. A failed step leaves the port at 0, which ok() reports as false.
 */
#include "SilentPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devsim {

SilentPort::SilentPort(const std::string& address) : m_address(address) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 || (ntohl(where.sin_addr.s_addr) >> 24) != 127)
        return;
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t size = sizeof where;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&where), size) != 0 || listen(m_fd, 4096) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&where), &size) != 0)
        return;
    // The bind asked for port 0, so the kernel's choice is read back.
    m_port = ntohs(where.sin_port);
}

SilentPort::~SilentPort() {
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace devsim
