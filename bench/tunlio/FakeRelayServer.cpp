/*
 * One thread polls the TCP listener, its accepted connections and the UDP socket, and answers the
 * queries it recognises with little-endian replies of fixed layout. The answer setters may run on
 * other threads meanwhile: mLock guards the configured answers, and a change applies to queries
 * handled after it. The connections and their unread bytes are local to the serving thread and
 * need no lock.
 */
#include "FakeRelayServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace {

constexpr uint16_t kRendezvousPort = 28678;
constexpr uint16_t kDeviceInfoQuery = 0xA020;
constexpr uint16_t kForwardQuery = 0xA013;
constexpr uint16_t kServerQuery = 0x2010;
constexpr uint16_t kServerReply = 0x2011;
constexpr size_t kHeader = 4;
constexpr size_t kGidField = 32;
// Both sides seen behind this one external address: the library then tries the local address.
constexpr const char* kExternal = "10.1.1.1";

// The low byte comes first whatever the host's byte order: the bytes 20 A0 (hex) give 0xA020.
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Longer text is cut to the field and no terminator is written. Shorter text ends in zeros only
// because the replies start zero-filled.
void putText(std::vector<uint8_t>& b, size_t at, size_t field, const std::string& text) {
    memcpy(b.data() + at, text.data(), text.size() < field ? text.size() : field);
}

int boundSocket(int type, uint16_t port) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, FakeRelayServer::kAddress, &a.sin_addr);
    const int on = 1;
    // Has to precede bind, which is where the option takes effect.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FakeRelayServer::FakeRelayServer() {
    mListener = boundSocket(SOCK_STREAM, 0);
    mUdp = boundSocket(SOCK_DGRAM, kRendezvousPort);
    // The listener was bound to port 0, so the system picked the port and getsockname has to tell
    // which. If any step fails, mTcpPort stays 0 and ok() returns false.
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    if (mListener >= 0 && listen(mListener, 8) == 0 &&
        getsockname(mListener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        mTcpPort = ntohs(a.sin_port);
    // Started last, so the thread finds both descriptors already set.
    mThread = std::thread([this] { serve(); });
}

FakeRelayServer::~FakeRelayServer() {
    // The thread sees the flag after at most one 200 ms poll and the work in hand. The sockets are
    // closed only after the join, so it never polls a closed descriptor.
    mRunning = false;
    mThread.join();
    if (mListener >= 0)
        close(mListener);
    if (mUdp >= 0)
        close(mUdp);
}

void FakeRelayServer::answerDeviceInfo(const Answer& a) {
    std::lock_guard<std::mutex> l(mLock);
    mDeviceInfo = a;
}

void FakeRelayServer::answerForwarding(const Answer& a) {
    std::lock_guard<std::mutex> l(mLock);
    mForwarding = a;
}

void FakeRelayServer::answerRendezvous(const std::string& localAddress, uint16_t localPort) {
    std::lock_guard<std::mutex> l(mLock);
    mLocalAddress = localAddress;
    mLocalPort = localPort;
}

void FakeRelayServer::serve() {
    std::map<int, std::vector<uint8_t>> clients; // connection and its unread bytes
    while (mRunning) {
        // Rebuilt each round because clients come and go; slots 0 and 1 are fixed and clients
        // start at 2. A socket that failed to bind is -1, which poll skips, leaving its revents 0.
        std::vector<pollfd> fds{{mListener, POLLIN, 0}, {mUdp, POLLIN, 0}};
        for (const auto& c : clients)
            fds.push_back({c.first, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 200) <= 0)
            continue;
        if (fds[0].revents != 0) {
            const int fd = accept(mListener, nullptr, nullptr);
            if (fd >= 0)
                clients[fd];
        }
        if (fds[1].revents != 0)
            onRendezvous();
        // Walks this round's snapshot, so erasing from clients does not disturb the loop, and a
        // connection accepted above is first polled next round.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            uint8_t buffer[512];
            const ssize_t n = recv(fds[i].fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                close(fds[i].fd);
                clients.erase(fds[i].fd);
                continue;
            }
            std::vector<uint8_t>& pending = clients[fds[i].fd];
            // TCP keeps no message borders: a query may arrive in pieces or several at once, so
            // bytes collect here until onQuery finds a whole one.
            pending.insert(pending.end(), buffer, buffer + n);
            onQuery(fds[i].fd, pending);
        }
    }
    for (const auto& c : clients)
        close(c.first);
}

void FakeRelayServer::onQuery(int fd, std::vector<uint8_t>& pending) {
    // The length at offset 2 excludes the header: a value of 32 means 36 bytes must be there
    // before the query is taken.
    while (pending.size() >= kHeader && pending.size() >= kHeader + le16(pending.data() + 2)) {
        const size_t length = kHeader + le16(pending.data() + 2);
        const uint16_t type = le16(pending.data());
        std::string gid(reinterpret_cast<const char*>(pending.data() + kHeader),
                        strnlen(reinterpret_cast<const char*>(pending.data() + kHeader), kGidField));
        // Removed before the type is looked at, so that an unknown query, skipped by the continue
        // below, cannot keep the loop on the same bytes.
        pending.erase(pending.begin(), pending.begin() + long(length));
        Answer a;
        {
            // The answer is copied under the lock, so that sending does not hold up the setters.
            std::lock_guard<std::mutex> l(mLock);
            if (type == kDeviceInfoQuery)
                a = mDeviceInfo;
            else if (type == kForwardQuery)
                a = mForwarding;
            else
                continue;
        }
        // status, mode, gid, address, 20 bytes not read, port
        std::vector<uint8_t> reply(82, 0);
        put16(reply, 0, uint16_t(type + 1));
        // The 82 bytes of the reply less the 4 of the header.
        put16(reply, 2, 78);
        put32(reply, 4, a.status);
        put32(reply, 8, a.mode);
        putText(reply, 12, kGidField, gid);
        putText(reply, 44, 16, a.address);
        put16(reply, 80, a.port);
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

void FakeRelayServer::onRendezvous() {
    uint8_t query[256];
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t n = recvfrom(mUdp, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &length);
    // At least 36 bytes are needed for the copy of the gid field below. The comparison is signed,
    // so a failed receive (-1) is dropped here too.
    if (n < ssize_t(kHeader + kGidField) || le16(query) != kServerQuery)
        return;
    std::vector<uint8_t> reply(92, 0);
    put16(reply, 0, kServerReply);
    put16(reply, 2, 88);
    memcpy(reply.data() + kHeader, query + kHeader, kGidField);
    putText(reply, 36, 16, kExternal);
    putText(reply, 52, 16, kExternal);
    {
        std::lock_guard<std::mutex> l(mLock);
        putText(reply, 68, 16, mLocalAddress);
        put16(reply, 88, mLocalPort);
    }
    // The sender's own port as the socket saw it, turned to host order first because put16 lays
    // out the bytes itself.
    put16(reply, 84, ntohs(from.sin_port));
    put16(reply, 86, 5000);
    sendto(mUdp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
}
