// Closing: the peer hears of a close at once, also when the layer is stopped right after it, and
// many connections closing together are all noticed by their peers without waiting for expiry.
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

using namespace sctkit;

namespace {
constexpr uint32_t kShutdown = 5;

// A connected SCT socket whose peer is a raw UDP socket, then the layer is stopped: with or
// without SCTClose first, the peer gets a shutdown within a second.
TEST(SctClose, StoppingTheLayerTellsEveryLivePeer) {
    struct Case {
        const char* name;
        bool closeFirst;
    } cases[] = {{"close then cleanup", true}, {"cleanup alone", false}};
    for (const Case& c : cases) {
        ASSERT_EQ(startup(), 1);
        uint16_t rawPort = 0;
        const int raw = openUdp(&rawPort);
        const int udp = openUdp();
        RawLink link;
        ASSERT_TRUE(connectToRawListener(raw, rawPort, udp, link)) << c.name;
        int id = link.id;
        if (c.closeFirst) {
            ASSERT_EQ(SCTClose(&id), 1);
        }
        EXPECT_EQ(cleanup(), 1);
        Datagram d;
        EXPECT_TRUE(receiveControl(raw, kShutdown, d, 1000)) << c.name;
        if (!d.bytes.empty()) {
            EXPECT_EQ(int32_t(wordAt(d.bytes, 3)), kRawId) << c.name;
        }
        close(raw);
        close(udp);
    }
}

// 200 clients close at the same moment; every server notices by the shutdown exchange (the test
// clock stands still, so none can have expired). The UDP sockets keep the system's default
// buffers, as an application's would.
TEST(SctClose, TwoHundredSimultaneousClosesAreAllNoticed) {
    constexpr int kClients = 200;
    ASSERT_EQ(startup(), 1);
    uint16_t serverPort = 0;
    const int serverUdp = openPlainUdp("127.0.0.1", &serverPort);
    int listener = SCTOpen();
    ASSERT_EQ(SCTBind(listener, serverUdp), 1);
    ASSERT_EQ(SCTListen(listener, 256), 1);
    std::vector<int> udps, clients, servers;
    for (int i = 0; i < kClients; ++i) {
        udps.push_back(openPlainUdp());
        clients.push_back(SCTOpen());
        ASSERT_EQ(SCTBind(clients.back(), udps.back()), 1);
        SCTConnectNoBlock(clients.back(), "127.0.0.1", serverPort);
    }
    while (int(servers.size()) < kClients) {
        const int id = SCTAcceptTimeOut(listener, nullptr, nullptr, 5000);
        ASSERT_GT(id, 0) << servers.size() << " accepted";
        servers.push_back(id);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int id : clients)
                if (stateOf(id) != SCT_STATE_CONNECTED)
                    return false;
            return true;
        },
        5000));

    for (int& id : clients)
        ASSERT_EQ(SCTClose(&id), 1);
    int noticed = 0;
    waitUntil(
        [&] {
            noticed = 0;
            for (int id : servers)
                noticed += stateOf(id) >= SCT_STATE_CLOSING;
            return noticed == kClients;
        },
        3000);
    EXPECT_EQ(noticed, kClients);

    for (int& id : servers)
        SCTClose(&id);
    SCTClose(&listener);
    cleanup();
    for (int fd : udps)
        close(fd);
    close(serverUdp);
}
} // namespace
