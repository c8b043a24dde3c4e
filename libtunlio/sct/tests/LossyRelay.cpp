/*
 * Runs a single thread that reads datagrams from one loopback socket, picks the other side as
 * their target, and puts them on a DelayLine that loses them or sends them on when due. The
 * constructor finishes the socket and addresses before starting the thread, and the destructor
 * stops and joins it before closing the socket.
 */
#include "LossyRelay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

LossyRelay::LossyRelay(uint16_t serverPort, const Options& options) : m_options(options) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one and getsockname reads it back below.
    bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int size = 4 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    socklen_t len = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_server.sin_family = AF_INET;
    m_server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_server.sin_port = htons(serverPort);
    m_thread = std::thread(&LossyRelay::run, this);
}

LossyRelay::~LossyRelay() {
    // The thread sees this within about 20 ms, the longest a poll waits.
    m_stop = true;
    m_thread.join();
    close(m_fd);
}

void LossyRelay::run() {
    DelayLine<sockaddr_in> line(m_options);
    sockaddr_in client{};
    bool haveClient = false;
    std::vector<uint8_t> buffer(65536);
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, line.waitMs()) > 0) {
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0)
                    break;
                const bool fromServer =
                    from.sin_port == m_server.sin_port && from.sin_addr.s_addr == m_server.sin_addr.s_addr;
                if (!fromServer) {
                    client = from;
                    haveClient = true;
                }
                // The target is fixed here, so a later change of client does not redirect
                // datagrams in flight. A cut is tested first and keeps new ones off the line,
                // while those already on it still go out.
                if (m_cut || (fromServer && !haveClient) ||
                    !line.offer(fromServer ? client : m_server, buffer.data(), size_t(n)))
                    m_dropped++;
            }
        }
        m_forwarded += uint64_t(line.deliverDue([this](const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
            sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }));
    }
}
