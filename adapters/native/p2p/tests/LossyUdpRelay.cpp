/*
 * Forwards datagrams between two loopback sockets on a thread of its own and spoils the traffic by
 * script. The thread polls both sockets and hands each datagram to pass, which drops it, holds it
 * back or sends it once or twice. A lock covers the script, so a test can change it while traffic
 * flows.
 */
#include "LossyUdpRelay.h"

#include "P2pSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <vector>

LossyUdpRelay::LossyUdpRelay(int partyAPort, int partyBPort, unsigned seed) : m_random(seed) {
    // Sockets and party addresses are set before the thread starts, because run uses them without
    // a lock.
    m_socketA = Sock_BindUdpOn("127.0.0.1", 0);
    m_socketB = Sock_BindUdpOn("127.0.0.1", 0);
    m_portA = Sock_LocalPort(m_socketA);
    m_portB = Sock_LocalPort(m_socketB);
    m_partyA = Sock_Address("127.0.0.1", partyAPort);
    m_partyB = Sock_Address("127.0.0.1", partyBPort);
    m_thread = std::thread([this] { run(); });
}

LossyUdpRelay::~LossyUdpRelay() {
    // The loop sees the flag within one 20 ms poll when idle. Joining before closing keeps the
    // thread from polling closed descriptors.
    m_running = false;
    m_thread.join();
    Sock_Close(&m_socketA);
    Sock_Close(&m_socketB);
}

void LossyUdpRelay::setScript(const Script& script) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_script = script;
}

namespace {
struct Held {
    int socket;
    sockaddr_in to;
    std::vector<uint8_t> data;
};
} // namespace

void LossyUdpRelay::pass(int fromSocket, int toSocket, const sockaddr_in& to, const uint8_t* data, int length) {
    (void)fromSocket;
    // Only the relay's own thread calls pass, so this list needs no lock. Both directions share
    // it, which is why each entry carries its socket and address.
    static thread_local std::vector<Held> held;
    Script s;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        s = m_script;
    }
    std::uniform_int_distribution<int> percent(0, 99);
    // The draw is 0 to 99, so 0 percent never drops and 100 percent drops everything.
    if (s.silent || length > s.maxSize || percent(m_random) < s.dropPercent)
        return;
    // With four datagrams held, the next one is sent whatever the draw and the held ones follow
    // it.
    if (percent(m_random) < s.reorderPercent && held.size() < 4) {
        held.push_back(Held{toSocket, to, std::vector<uint8_t>(data, data + length)});
        return;
    }
    const int copies = percent(m_random) < s.duplicatePercent ? 2 : 1;
    for (int i = 0; i < copies; ++i)
        sendto(toSocket, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    for (auto& h : held)
        sendto(h.socket, h.data.data(), h.data.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
    held.clear();
    ++m_forwarded;
}

void LossyUdpRelay::run() {
    uint8_t buffer[65536];
    while (m_running) {
        pollfd fds[2] = {{m_socketA, POLLIN, 0}, {m_socketB, POLLIN, 0}};
        if (poll(fds, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            long n = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            // What arrives on one socket leaves through the other, so each party hears from the
            // port it sends to.
            if (i == 0)
                pass(m_socketA, m_socketB, m_partyB, buffer, int(n));
            else
                pass(m_socketB, m_socketA, m_partyA, buffer, int(n));
        }
    }
}
