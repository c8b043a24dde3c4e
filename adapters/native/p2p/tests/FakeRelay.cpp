/*
 * One thread reads a single UDP socket and records, under m_lock, the address each party last
 * asked from and the partner it named. A request updates these two maps and gets an answer; other
 * datagrams of four bytes or more are matched to a party by source address and passed on
 * unchanged. The counters are atomic, so a test can read them without the lock.
 */
#include "FakeRelay.h"

#include "P2pSocket.h"
#include "WireBytes.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>

FakeRelay::FakeRelay() {
    m_socket = Sock_BindUdpOn("127.0.0.3", 0);
    m_port = Sock_LocalPort(m_socket);
    m_thread = std::thread([this] { run(); });
}

FakeRelay::~FakeRelay() {
    // The thread polls the socket, so it must end before the socket is closed; the 20 ms poll
    // timeout lets it notice the cleared flag.
    m_running = false;
    m_thread.join();
    Sock_Close(&m_socket);
}

void FakeRelay::run() {
    uint8_t m[4096];
    while (m_running) {
        pollfd p{m_socket, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const long n = recvfrom(m_socket, m, sizeof m, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 4)
            continue;
        std::lock_guard<std::mutex> guard(m_lock);
        if (GetLe16(m) == 0x2012 && GetLe16(m + 2) == 3001 && n >= 212) {
            ++m_requests;
            auto text = [&](int offset) {
                return std::string(reinterpret_cast<char*>(m + offset),
                                   strnlen(reinterpret_cast<char*>(m + offset), 100));
            };
            const std::string own = text(4) + "/" + std::to_string(GetLe32(m + 104));
            const std::string peer = text(108) + "/" + std::to_string(GetLe32(m + 208));
            m_parties[own] = from;
            m_wants[own] = peer;
            uint8_t a[8] = {};
            PutLe16(a, 0x2012);
            PutLe16(a + 2, 3002);
            sendto(m_socket, a, sizeof a, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
            continue;
        }
        // Forward to the partner of the sender once both asked for each other.
        for (auto& party : m_parties) {
            if (!Sock_SameAddress(party.second, from))
                continue;
            const std::string& peer = m_wants[party.first];
            auto other = m_parties.find(peer);
            // Both must name each other: if a/1 asked for b/2 but b/2 has not asked for a/1 yet,
            // the datagram is dropped and not counted.
            if (other != m_parties.end() && m_wants[peer] == party.first) {
                sendto(m_socket, m, size_t(n), 0, reinterpret_cast<const sockaddr*>(&other->second),
                       sizeof other->second);
                ++m_forwarded;
            }
            break;
        }
    }
}
