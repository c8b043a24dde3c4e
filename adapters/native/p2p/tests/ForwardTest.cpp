/*
 * Tests TCP forwards from end to end: a local client connects to the port the P2P client listens
 * on, the bytes cross a peer link to a device process, and that process connects to the echo
 * server and relays the replies back. The fixture starts the rendezvous server, the device and the
 * client for each test. A test must wait for forward state 1 before it sends data.
 */
#include "FakeRendezvous.h"
#include "NatTestSupport.h"
#include "P2pClient.h"
#include "P2pSocket.h"
#include "TcpEchoServer.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

struct Forwards : ::testing::Test {
    FakeRendezvous server;
    TcpEchoServer echo;
    std::unique_ptr<DevicePeerProcess> device;

    void SetUp() override {
        UseLoopbackOnly();
        Forwarder_SetRetryInterval(200);
        device = std::make_unique<DevicePeerProcess>(server.ip(0), server.port(0), "device-1", 40);
        P2P_Start(server.ip(0), server.port(0), nullptr);
        P2P_Start(server.ip(0), server.port(0), "second start changes nothing");
        // Both sides must be ready, because the rendezvous server refuses a connect request for a
        // device that has not registered.
        ASSERT_TRUE(WaitUntil([&] { return P2P_IsReady() == 1 && server.isRegistered("device-1"); }));
    }
    void TearDown() override {
        // The fixture's members are destroyed after TearDown, so the rendezvous and echo servers
        // are still running while the client stops.
        device.reset();
        P2P_Stop();
    }
    static int connectTo(int port) {
        int s = Sock_Create(SOCK_STREAM);
        EXPECT_EQ(1, Sock_ConnectWithTimeout(s, "127.0.0.1", port, 2));
        Sock_SetNonBlocking(s, false);
        // With this timeout lost data makes a test fail instead of hang. A timed-out recv returns
        // -1, so it cannot pass for the 0 of a closed connection.
        timeval tv{10, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return s;
    }
    // Returns fewer than n bytes if the connection ends or times out, so callers must check the
    // size or content.
    static std::vector<uint8_t> receiveExactly(int s, size_t n) {
        std::vector<uint8_t> out(n);
        size_t got = 0;
        while (got < n) {
            const long r = recv(s, out.data() + got, n - got, 0);
            if (r <= 0)
                break;
            got += size_t(r);
        }
        out.resize(got);
        return out;
    }
};

// i * 7 alone repeats every 256 bytes; the second term adds 1 per 1024 bytes, so byte 0 is 0 and
// byte 1024 is 1. Blocks lost or swapped within the stream therefore show up.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + (i >> 10));
    return v;
}

} // namespace

TEST_F(Forwards, ALocalForwardReachesTheServiceBehindTheDevice) {
    EXPECT_EQ(-1, P2P_GetForwardState(1, nullptr));
    const int port = P2P_AddLocalForward("device-1", echo.port(), 0);
    ASSERT_GT(port, 0);
    // The port is already taken by the first forward, so the second gets 0.
    EXPECT_EQ(0, P2P_AddLocalForward("device-1", echo.port(), port));
    ASSERT_TRUE(WaitUntil([&] { return P2P_GetForwardState(port, nullptr) == 1; }));
    PeerLinkInfo info{};
    EXPECT_EQ(1, P2P_GetForwardState(port, &info));
    EXPECT_STREQ("127.0.0.1", info.peerIp);

    int client = connectTo(port);
    const auto data = pattern(200000);
    // Sends on its own thread because the echo comes back meanwhile; sending everything before
    // reading could fill the buffers both ways and block.
    std::thread writer([&] { Sock_SendAll(client, data.data(), int(data.size())); });
    const auto back = receiveExactly(client, data.size());
    writer.join();
    EXPECT_TRUE(data == back);

    // The service ends the connection: the local client sees the end too.
    ASSERT_EQ(4, Sock_SendAll(client, "QUIT", 4));
    char c;
    EXPECT_EQ(0, recv(client, &c, 1, 0));
    Sock_Close(&client);

    // The local client ends its connection: the service's connection ends too.
    client = connectTo(port);
    ASSERT_EQ(5, Sock_SendAll(client, "hello", 5));
    EXPECT_EQ(5u, receiveExactly(client, 5).size());
    const int endedBefore = echo.ended();
    Sock_Close(&client);
    EXPECT_TRUE(WaitUntil([&] { return echo.ended() > endedBefore; }));

    TrafficRates rates{};
    EXPECT_EQ(0, P2P_GetForwardTraffic(port, &rates));
    // Lower bounds only, since the QUIT and hello bytes crossed the forward as well.
    EXPECT_GE(rates.bytesSent, data.size());
    EXPECT_GE(rates.bytesReceived, data.size());
    P2P_RemoveForward(port);
    EXPECT_EQ(-1, P2P_GetForwardState(port, nullptr));
}

TEST_F(Forwards, ASocksForwardConnectsWhereTheClientAsks) {
    const int port = P2P_AddForward("device-1", "", 0, 0);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(WaitUntil([&] { return P2P_GetForwardState(port, nullptr) == 1; }));
    int client = connectTo(port);
    // A SOCKS4 CONNECT: version, command, port with the high byte first, address, and an empty
    // user id ended by zero. Port 8080 would be sent as 31, 144.
    uint8_t request[9] = {4, 1, uint8_t(echo.port() >> 8), uint8_t(echo.port()), 127, 0, 0, 1, 0};
    ASSERT_EQ(9, Sock_SendAll(client, request, sizeof request));
    const auto reply = receiveExactly(client, 8);
    ASSERT_EQ(8u, reply.size());
    EXPECT_EQ(0, reply[0]);
    EXPECT_EQ(90, reply[1]);
    EXPECT_EQ(0, memcmp(reply.data() + 2, request + 2, 6));
    ASSERT_EQ(6, Sock_SendAll(client, "socks!", 6));
    const auto back = receiveExactly(client, 6);
    EXPECT_EQ(std::string("socks!"), std::string(back.begin(), back.end()));
    Sock_Close(&client);

    // Anything but a CONNECT as the first message closes the connection.
    client = connectTo(port);
    ASSERT_EQ(7, Sock_SendAll(client, "GET / \n", 7));
    char c;
    EXPECT_EQ(0, recv(client, &c, 1, 0));
    Sock_Close(&client);
}

TEST_F(Forwards, TheListenerIsOnLoopbackOnly) {
    const int port = P2P_AddLocalForward("device-1", echo.port(), 0);
    ASSERT_GT(port, 0);
    int s = Sock_Create(SOCK_STREAM);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // Our own listener's bound address, read back through a connection to it.
    ASSERT_EQ(1, Sock_ConnectWithTimeout(s, "127.0.0.1", port, 2));
    getpeername(s, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), a.sin_addr.s_addr);
    Sock_Close(&s);
    // The same port on another loopback address is not served.
    s = Sock_Create(SOCK_STREAM);
    EXPECT_EQ(0, Sock_ConnectWithTimeout(s, "127.0.0.2", port, 2));
    Sock_Close(&s);
}
