/*
 * One thread polls four UDP sockets and hands each datagram that carries the 0x2012 mark to
 * handle, which counts it by type and answers as the current script says. Registrations and
 * connect requests are remembered, so later queries and pairings can be resolved from them. Tests
 * change the script and read the records from their own threads, and m_lock guards both sides.
 * Answers leave by the socket the request came in on, except for NAT test answers and forwarded
 * connect requests, which choose another one on purpose.
 */
#include "FakeRendezvous.h"

#include "P2pSocket.h"
#include "P2pTime.h"
#include "TeaCipher.h"
#include "WireBytes.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace {
void header(uint8_t* m, uint16_t type) {
    PutLe16(m, 0x2012);
    PutLe16(m + 2, type);
}

// Text in these messages need not be zero terminated: it ends at the first zero byte or at size,
// whichever comes first.
std::string field(const uint8_t* p, size_t size) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
}

std::string addressText(const sockaddr_in& a) {
    char ip[16];
    Text_AddressOf(a, ip, sizeof ip);
    return ip;
}
} // namespace

FakeRendezvous::FakeRendezvous() {
    // Each instance needs its port and the port above it.
    for (int instance = 0; instance < 2; ++instance) {
        const char* address = instance == 0 ? "127.0.0.1" : "127.0.0.2";
        // The system picks the first port and the second must be the next one up: with 40000
        // given, 40001 has to be free. If it is taken, the first socket is released and a new pair
        // is tried.
        for (int attempt = 0; attempt < 200; ++attempt) {
            int first = Sock_BindUdpOn(address, 0);
            int second = Sock_BindUdpOn(address, Sock_LocalPort(first) + 1);
            if (second) {
                m_sockets[instance] = first;
                m_sockets[2 + instance] = second;
                m_ports[instance] = Sock_LocalPort(first);
                break;
            }
            Sock_Close(&first);
        }
    }
    // Bound but never read, so datagrams sent to this port get no answer and no other socket takes
    // the port.
    m_blackHole = Sock_BindUdpOn("127.0.0.1", 0);
    m_thread = std::thread([this] { run(); });
}

FakeRendezvous::~FakeRendezvous() {
    // The thread must have ended before the sockets it polls are closed.
    m_running = false;
    m_thread.join();
    for (int& s : m_sockets)
        Sock_Close(&s);
    Sock_Close(&m_blackHole);
}

// Replaces the whole script, so fields left at their defaults are reset too. It applies from the
// next datagram on, since each one is handled under the same lock.
void FakeRendezvous::setScript(const Script& script) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_script = script;
}

void FakeRendezvous::addDevice(const std::string& id, const Device& device) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_devices[id] = device;
}

int FakeRendezvous::received(int type) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_counts.find(type);
    return it == m_counts.end() ? 0 : it->second;
}

std::vector<std::string> FakeRendezvous::registeredIds() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> ids;
    for (auto& r : m_registered)
        ids.push_back(r.first);
    return ids;
}

bool FakeRendezvous::isRegistered(const std::string& id) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_registered.count(id) != 0;
}

std::string FakeRendezvous::lastKey() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastKey;
}

// A sender that has not been heard gives an all-zero address.
sockaddr_in FakeRendezvous::requestSource(const std::string& senderId) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_requestSources.find(senderId);
    return it == m_requestSources.end() ? sockaddr_in{} : it->second;
}

int FakeRendezvous::requestsNaming(const std::string& senderId) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_requestsBySender.find(senderId);
    return it == m_requestsBySender.end() ? 0 : it->second;
}

void FakeRendezvous::sendTo(int socket, const void* data, int length, const sockaddr_in& to) {
    sendto(socket, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void FakeRendezvous::run() {
    uint8_t buffer[4096];
    while (m_running) {
        pollfd fds[4];
        for (int i = 0; i < 4; ++i)
            fds[i] = pollfd{m_sockets[i], POLLIN, 0};
        if (poll(fds, 4, 20) <= 0)
            continue;
        for (int i = 0; i < 4; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const long n = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 4 && GetLe16(buffer) == 0x2012) {
                std::lock_guard<std::mutex> guard(m_lock);
                // Sockets 0 and 2 belong to instance 0, sockets 1 and 3 to instance 1, hence i %
                // 2. The lock is held during the call, so handle and what it calls must use the
                // members directly: the public getters would lock the same non-recursive mutex
                // again.
                handle(i % 2, fds[i].fd, buffer, int(n), from);
            }
        }
    }
}

void FakeRendezvous::handle(int instance, int socket, uint8_t* m, int length, const sockaddr_in& from) {
    const int type = int(GetLe16(m + 2));
    // Counted before any length check or silent setting, so received also includes messages that
    // get no answer.
    m_counts[type]++;
    const Script& s = m_script;
    switch (type) {
    case 5001: {
        std::string list = s.serverList;
        if (list.empty())
            list =
                std::string(ip(0)) + ":" + std::to_string(m_ports[0]) + "\n" + ip(1) + ":" + std::to_string(m_ports[1]);
        // The zero fill supplies the terminator after the list, and seven more bytes are left over
        // for a longer enciphered form.
        std::vector<uint8_t> a(20 + list.size() + 8, 0);
        header(a.data(), 5002);
        PutLe32(a.data() + 4, uint32_t(P2pTime_NowSeconds()));
        memcpy(a.data() + 20, list.data(), list.size());
        size_t length = 20 + list.size() + 1;
        if (s.encipherList) {
            // The start of the message is passed as the key, so type and time must be in place
            // before this call. The plain length, terminator included, goes to offset 16 because
            // the enciphered length may differ.
            const int n = Tea_Encipher(a.data() + 20, int(list.size() + 1), a.data());
            PutLe32(a.data() + 16, uint32_t(list.size() + 1));
            length = 20 + size_t(n);
        }
        sendTo(socket, a.data(), int(length), from);
        break;
    }
    case 1000: {
        if (s.silentProbe[instance] || length < 12)
            break;
        uint8_t a[32] = {};
        header(a, 1001);
        const std::string reported = s.reportedIp[instance].empty() ? addressText(from) : s.reportedIp[instance];
        Text_CopyBounded(reinterpret_cast<char*>(a + 4), 16, "%s", reported.c_str());
        PutLe16(a + 20, s.reportedPort[instance] ? uint32_t(s.reportedPort[instance]) : ntohs(from.sin_port));
        // Returns eight bytes of the probe unchanged, which is why a probe must have at least 12
        // bytes.
        memcpy(a + 24, m + 4, 8);
        sendTo(socket, a, sizeof a, from);
        break;
    }
    case 1021: {
        if (length < 20)
            break;
        const uint32_t n = GetLe32(m + 16);
        // The length check above keeps length - 20 from going negative; a 36-byte message may
        // claim at most 16 enciphered bytes.
        if (n > uint32_t(length - 20))
            break;
        Tea_Decipher(m + 20, int(n), m);
        // Recorded before the silent check, so a test can see the registration although the client
        // gets no answer.
        m_registered[field(m + 20, n)] = from;
        m_registeredAt[field(m + 20, n)] = socket;
        if (s.silentRegistration)
            break;
        uint8_t a[8] = {};
        header(a, 1003);
        PutLe32(a + 4, uint32_t(s.interval));
        sendTo(socket, a, sizeof a, from);
        break;
    }
    case 1012: {
        if (length < 49)
            break;
        uint8_t key[32];
        // The key is deciphered in a copy because the first bytes of the message serve as the
        // cipher key; the id follows in plain text from offset 48 to the end.
        memcpy(key, m + 16, 32);
        Tea_Decipher(key, 32, m);
        m_lastKey = field(key, 32);
        m_registered[field(m + 48, size_t(length - 48))] = from;
        m_registeredAt[field(m + 48, size_t(length - 48))] = socket;
        if (s.silentRegistration)
            break;
        uint8_t a[48] = {};
        header(a, 1013);
        PutLe32(a + 4, s.refuseKey ? 0 : 1);
        PutLe32(a + 8, uint32_t(s.interval));
        // The time is among the bytes that encipher the answer, so all fields before offset 16
        // must be set before Tea_Encipher runs.
        PutLe32(a + 12, uint32_t(P2pTime_NowSeconds() - s.keyAnswerAge));
        memcpy(a + 16, key, 32);
        Tea_Encipher(a + 16, 32, a);
        sendTo(socket, a, sizeof a, from);
        break;
    }
    case 1010: {
        if (length < 104)
            break;
        const std::string id = field(m + 4, 100);
        Device d;
        d.online = false;
        // A device added by the test wins over a registration with the same id. An id found in
        // neither is reported offline with an empty address.
        if (m_devices.count(id))
            d = m_devices[id];
        else if (m_registered.count(id)) {
            d.online = true;
            d.address = addressText(m_registered[id]) + ":" + std::to_string(ntohs(m_registered[id].sin_port));
        }
        std::vector<uint8_t> a(148 + d.payload.size(), 0);
        header(a.data(), 1011);
        Text_CopyBounded(reinterpret_cast<char*>(a.data() + 4), 100, "%s", id.c_str());
        PutLe32(a.data() + 104, d.online ? 1 : 0);
        Text_CopyBounded(reinterpret_cast<char*>(a.data() + 108), 36, "%s", d.address.c_str());
        PutLe32(a.data() + 144, uint32_t(d.payload.size()));
        memcpy(a.data() + 148, d.payload.data(), d.payload.size());
        sendTo(socket, a.data(), int(a.size()), from);
        break;
    }
    case 1018: {
        if (length < 24)
            break;
        const int index = int(GetLe16(m + 22));
        if (!s.natTestAnswers.count(index))
            break;
        // The other instance plays the test server: socket 0 hears its first port, socket 1 the
        // second port it greeted, socket 2 the first port it greeted.
        const int test = 1 - instance;
        uint8_t a[8] = {};
        header(a, 1019);
        sendTo(index == 1 ? m_sockets[2 + test] : m_sockets[test], a, sizeof a, from);
        break;
    }
    case 1004:
        onConnectRequest(socket, m, length, from);
        break;
    default:
        break;
    }
}

// Pairs two parties in two steps. A request with link 7 that answers 0 is stored under 7 and
// forwarded to the registered party it names; that party's own request, say link 9 answering 7, is
// forwarded to the stored source. The sender is told 1 after forwarding, or -1 if the party or the
// link is unknown.
void FakeRendezvous::onConnectRequest(int socket, uint8_t* m, int length, const sockaddr_in& from) {
    if (length < 464)
        return;
    const std::string sender = field(m + 8, 100);
    const std::string wanted = field(m + 108, 100);
    const uint32_t link = GetLe32(m + 4);
    const uint32_t answers = GetLe32(m + 328);
    m_requestsBySender[sender]++;
    m_requestSources[sender] = from;
    auto state = [&](int32_t value) {
        uint8_t a[12] = {};
        header(a, 1005);
        PutLe32(a + 4, link);
        PutLe32(a + 8, uint32_t(value));
        sendTo(socket, a, sizeof a, from);
    };
    sockaddr_in target{};
    int via = socket;
    if (answers == 0) {
        if (!m_registered.count(wanted)) {
            state(-1);
            return;
        }
        m_requests[link] = Request{sender, from, socket};
        target = m_registered[wanted];
        // Sent from the socket the wanted party registered at, so it arrives from an address that
        // party has already contacted.
        via = m_registeredAt[wanted];
    } else {
        auto it = m_requests.find(answers);
        if (it == m_requests.end()) {
            state(-1);
            return;
        }
        target = it->second.source;
        via = it->second.socket;
    }
    // The forwarded request carries the sender's observed address and the relay.
    std::vector<uint8_t> f(m, m + 464);
    if (m_script.hidePeerAddresses) {
        // Replaces the sender's address with the unread socket and clears its local list, so the
        // peers cannot learn each other's address from this message.
        Text_CopyBounded(reinterpret_cast<char*>(f.data() + 208), 16, "%s", "127.0.0.1");
        PutLe16(f.data() + 224, uint32_t(Sock_LocalPort(m_blackHole)));
        memset(f.data() + 228, 0, 100);
    } else {
        Text_CopyBounded(reinterpret_cast<char*>(f.data() + 208), 16, "%s", addressText(from).c_str());
        PutLe16(f.data() + 224, ntohs(from.sin_port));
    }
    // Cleared first so that nothing the sender wrote in the relay field remains behind a shorter
    // or empty address.
    memset(f.data() + 332, 0, 16);
    Text_CopyBounded(reinterpret_cast<char*>(f.data() + 332), 16, "%s", m_script.relayIp.c_str());
    PutLe16(f.data() + 348, uint32_t(m_script.relayPort));
    sendTo(via, f.data(), int(f.size()), target);
    state(1);
}
