/*
 * Gives the SCT tests two kinds of peers: real SCT sockets joined over loopback UDP, and a raw UDP
 * socket that speaks the protocol by hand. Raw peers build packets from big-endian words and pick
 * the answers out of the incoming datagrams by header bit and type. Both hand-made connections go
 * through two requests, the second returning the cookie that answered the first. A Pair carries
 * socket ids and descriptors from openServer through connectClient to closePair, which must come
 * last because it also shuts down the SCT layer.
 */
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sctkit {

int openUdp(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A receive buffer of 2 MiB is asked for, so that bursts can queue up while the test isn't
    // reading.
    int size = 2 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (port) {
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        *port = ntohs(a.sin_port);
    }
    return fd;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// The condition is checked first and once more after the last sleep, so it can succeed even with a
// time-out of 0. It runs about every 5 ms and should be cheap and free of side effects.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int stateOf(int id) {
    int v = -1;
    // Option 4 reads the state. -1 stands for a failed query, which the timer tests use to see
    // that a socket is no longer listed.
    return SCTGetOption(id, 4, &v) == 1 ? v : -1;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    // Highest byte first: 0x80020000 becomes 80 02 00 00.
    for (uint32_t v : values)
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    return out;
}

// i counts words, not bytes, and the caller must have checked that the datagram holds at least 4 *
// i + 4 bytes.
uint32_t wordAt(const std::vector<uint8_t>& b, int i) {
    return uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 | b[4 * i + 3];
}

bool receive(int fd, Datagram& d, int timeoutMs) {
    // A time-out of 0 only takes what is already queued, which lets callers drain the socket. If
    // nothing comes, d keeps its former contents.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    // Large enough for any UDP datagram; the vector is cut to the received size afterwards.
    d.bytes.resize(65536);
    socklen_t len = sizeof d.from;
    ssize_t n = recvfrom(fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&d.from), &len);
    if (n < 0)
        return false;
    d.bytes.resize(size_t(n));
    return true;
}

bool receiveControl(int fd, uint32_t type, Datagram& d, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // Waiting in slices of 50 ms lets the deadline be checked during silence. Datagrams that
        // don't match are used up and can't be received by a later call.
        if (!receive(fd, d, 50))
            continue;
        // The top bit marks a control packet and the 15 bits below it hold the type: 0x80020000 is
        // type 2. Anything shorter than the four header words is skipped.
        if (d.bytes.size() >= 16 && (d.bytes[0] & 0x80) && ((wordAt(d.bytes, 0) >> 16) & 0x7fff) == type)
            return true;
    }
    return false;
}

bool receiveData(int fd, Datagram& d, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (receive(fd, d, 50) && d.bytes.size() >= 16 && !(d.bytes[0] & 0x80))
            return true;
    }
    return false;
}

void sendTo(int fd, const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::vector<uint8_t> handshake(uint32_t dst, uint32_t version, uint32_t isn, uint32_t mss, uint32_t flow,
                               int32_t reqType, uint32_t socketId, uint32_t cookie) {
    // Four header words and twelve of body, 64 bytes in all. Readers of the reply rely on these
    // positions: 6 is the ISN, 9 the request type, 10 the socket id and 11 the cookie. The address
    // word goes out as the bytes 1, 0, 0, 127.
    return words({0x80000000u, 0, 0, dst, version, 1, isn, mss, flow, uint32_t(reqType), socketId, cookie, 0x0100007fu,
                  0, 0, 0});
}

int32_t connectByHand(int raw, uint16_t listenerPort, uint32_t socketId, int timeoutMs, uint32_t flow) {
    const sockaddr_in to = loopback(listenerPort);
    const uint32_t isn = 1000 + socketId;
    sendTo(raw, to, handshake(0, 4, isn, 1476, flow, 1, socketId, 0));
    Datagram d;
    // Accepts only a reply addressed to socketId, so that several connections can be made over the
    // same raw socket. The match stays in d, from which the cookie and the new socket's id are
    // read.
    auto answer = [&](int32_t reqType) {
        while (receiveControl(raw, 0, d, timeoutMs))
            if (d.bytes.size() == 64 && wordAt(d.bytes, 3) == socketId && int32_t(wordAt(d.bytes, 9)) == reqType)
                return true;
        return false;
    };
    if (!answer(1))
        return 0;
    // The second request repeats the ISN of the first and returns the cookie from word 11 of the
    // answer.
    sendTo(raw, to, handshake(0, 4, isn, 1476, flow, -1, socketId, wordAt(d.bytes, 11)));
    return answer(-1) ? int32_t(wordAt(d.bytes, 10)) : 0;
}

int openPlainUdp(const char* address, uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    inet_pton(AF_INET, address, &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (port) {
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        *port = ntohs(a.sin_port);
    }
    return fd;
}

bool connectToRawListener(int raw, uint16_t rawPort, int udp, RawLink& link) {
    bool ok = false;
    // The ASSERT macros return without a value and so need a void function. A failed one leaves
    // just this lambda, with ok still false.
    [&] {
        link.id = SCTOpen();
        ASSERT_EQ(SCTBind(link.id, udp), 1);
        // The call doesn't wait for the handshake, so -1 together with the connecting state is the
        // expected start.
        EXPECT_EQ(SCTConnectNoBlock(link.id, "127.0.0.1", rawPort), -1);
        EXPECT_EQ(stateOf(link.id), SCT_STATE_CONNECTING);
        Datagram d;
        ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
        ASSERT_EQ(d.bytes.size(), 64u);
        link.isn = int32_t(wordAt(d.bytes, 6));
        const uint32_t mss = wordAt(d.bytes, 7), flow = wordAt(d.bytes, 8);
        EXPECT_EQ(wordAt(d.bytes, 3), 0u);
        EXPECT_EQ(wordAt(d.bytes, 4), 4u);
        EXPECT_EQ(wordAt(d.bytes, 9), 1u);
        EXPECT_EQ(int32_t(wordAt(d.bytes, 10)), link.id);
        EXPECT_EQ(wordAt(d.bytes, 11), 0u);
        EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + 48, d.bytes.begin() + 52),
                  (std::vector<uint8_t>{1, 0, 0, 127}));
        EXPECT_EQ(mss, 1476u);
        // A challenge with another ISN is ignored: the next request is still a first one.
        sendTo(raw, d.from,
               handshake(uint32_t(link.id), 4, uint32_t(link.isn) + 1, mss, flow, 1, uint32_t(link.id), 0xc00c1e));
        ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
        EXPECT_EQ(wordAt(d.bytes, 9), 1u);
        sendTo(raw, d.from,
               handshake(uint32_t(link.id), 4, uint32_t(link.isn), mss, flow, 1, uint32_t(link.id), 0xc00c1e));
        ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
        // First requests sent before the challenge arrived may still be queued; they are skipped
        // until the second one (type -1) turns up. Silence for 3 s ends the loop through the
        // assertion.
        while (wordAt(d.bytes, 9) != 0xffffffffu)
            ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
        EXPECT_EQ(wordAt(d.bytes, 11), 0xc00c1eu);
        link.sctAddr = d.from;
        // The final reply names kRawId as the peer's socket and offers a flow window of 1000
        // packets.
        sendTo(raw, d.from, handshake(uint32_t(link.id), 4, uint32_t(link.isn), 1476, 1000, -1, kRawId, 0xc00c1e));
        ASSERT_TRUE(waitUntil([&] { return stateOf(link.id) == SCT_STATE_CONNECTED; }, 3000));
        ok = true;
    }();
    return ok;
}

bool openServer(Pair& p, int backlog) {
    p.udpServer = openUdp(&p.serverPort);
    p.listener = SCTOpen();
    return p.listener != 0 && SCTBind(p.listener, p.udpServer) == 1 && SCTListen(p.listener, backlog) == 1;
}

bool connectClient(Pair& p, uint16_t connectPort, int sendWindowPackets) {
    p.udpClient = openUdp(&p.clientPort);
    p.client = SCTOpen();
    if (sendWindowPackets > 0) {
        // The option takes bytes, at 1432 per packet: 800 packets are 1145600. The listener gets
        // it as well, before connecting, because the server's socket doesn't exist yet.
        SCTSetOption(p.client, 1, sendWindowPackets * 1432);
        SCTSetOption(p.listener, 1, sendWindowPackets * 1432);
    }
    // On failure everything opened so far stays in p, where closePair finds it.
    if (SCTBind(p.client, p.udpClient) != 1 || SCTConnectTimeOut(p.client, "127.0.0.1", connectPort, 5000) != 1)
        return false;
    sockaddr_in peer{};
    int len = 0;
    p.server = SCTAcceptTimeOut(p.listener, &peer, &len, 3000);
    return p.server > 0 && len == int(sizeof peer);
}

bool connectPair(Pair& p, int sendWindowPackets) {
    // The server comes first, since its port is known only once it is open.
    return openServer(p) && connectClient(p, p.serverPort, sendWindowPackets);
}

void closePair(Pair& p) {
    // An id of 0 was never opened and is skipped, so a half-built Pair can be closed too.
    for (int* id : {&p.client, &p.server, &p.listener})
        if (*id)
            SCTClose(id);
    cleanup(); // SCT lets go of the UDP sockets before they are closed
    for (int fd : {p.udpClient, p.udpServer})
        if (fd >= 0)
            close(fd);
    // The reset lets closePair run again on the same Pair, as happens when a test closes it and
    // TearDown follows: no id or descriptor is closed twice.
    p = Pair();
}

} // namespace sctkit
