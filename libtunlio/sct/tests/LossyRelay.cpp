#include "LossyRelay.h"

#include <arpa/inet.h>
#include <chrono>
#include <poll.h>
#include <queue>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Pending {
    Clock::time_point due;
    uint64_t order;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
};
} // namespace

LossyRelay::LossyRelay(uint16_t serverPort, const Options& options) : m_options(options) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    m_stop = true;
    m_thread.join();
    close(m_fd);
}

void LossyRelay::run() {
    LossyLink link(m_options);
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue;
    sockaddr_in client{};
    bool haveClient = false;
    uint64_t order = 0;
    std::vector<uint8_t> buffer(65536);
    while (!m_stop) {
        int timeoutMs = 20;
        if (!queue.empty()) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - Clock::now()).count();
            timeoutMs = wait < 0 ? 0 : int(wait < 20 ? wait : 20);
        }
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) > 0) {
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
                Clock::time_point due;
                if (m_cut || (fromServer && !haveClient) || !link.admit(due)) {
                    m_dropped++;
                    continue;
                }
                Pending d{due, order++, fromServer ? client : m_server,
                          std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)};
                queue.push(std::move(d));
            }
        }
        const auto now = Clock::now();
        while (!queue.empty() && queue.top().due <= now) {
            const Pending& d = queue.top();
            sendto(m_fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
            m_forwarded++;
            queue.pop();
        }
    }
}
