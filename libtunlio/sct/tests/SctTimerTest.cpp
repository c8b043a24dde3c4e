// Long SCT timers (keep-alive, expiry, connect give-up, backlog expiry, resending after silence,
// freeing closed sockets), driven by moving the layer's clock forward.
#include "../SctClock.h"
#include "../SctCore.h"
#include "LossyRelay.h"
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <unistd.h>

using namespace sctkit;

namespace {
constexpr uint64_t kSecond = 1000000000ull;

// Lets a few supervision passes (every 100 ms) run at the clock's new time.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
}

LossyRelay::Options cleanRelay() {
    LossyRelay::Options o;
    o.lossPerMille = 0;
    o.reorderPerMille = 0;
    return o;
}

class SctTimers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startup(), 1); }
    void TearDown() override { closePair(pair); }
    Pair pair;
};
} // namespace

TEST_F(SctTimers, IdleConnectionExchangesKeepAlivesAndNeverExpires) {
    ASSERT_TRUE(openServer(pair));
    LossyRelay relay(pair.serverPort, cleanRelay());
    ASSERT_TRUE(connectClient(pair, relay.port()));
    settle();
    const uint64_t before = relay.forwarded();
    for (int i = 0; i < 12; ++i) { // 42 s of quiet
        sct_advance_clock(3500000000ull);
        settle();
    }
    EXPECT_EQ(stateOf(pair.client), SCT_STATE_CONNECTED);
    EXPECT_EQ(stateOf(pair.server), SCT_STATE_CONNECTED);
    EXPECT_GE(relay.forwarded() - before, 24u); // a keep-alive each way per step
}

TEST_F(SctTimers, SilentPeerExpiresClosesAndIsFreedAfterClose) {
    ASSERT_TRUE(openServer(pair));
    LossyRelay relay(pair.serverPort, cleanRelay());
    ASSERT_TRUE(connectClient(pair, relay.port()));
    relay.setCut(true);
    sct_advance_clock(20 * kSecond);
    settle();
    EXPECT_EQ(stateOf(pair.client), SCT_STATE_CONNECTED);
    sct_advance_clock(11 * kSecond);
    ASSERT_TRUE(waitUntil([&] { return stateOf(pair.client) == SCT_STATE_CLOSED; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return stateOf(pair.server) == SCT_STATE_CLOSED; }, 3000));
    char buffer[10];
    EXPECT_EQ(SCTRecv(pair.client, buffer, 10), 0);
    EXPECT_EQ(SCTSend(pair.client, "x", 1), 0);

    // Closed by the application, it goes to the trash and is freed at least 3 s later.
    const int client = pair.client;
    const int32_t listed = sct_socket_count();
    const int64_t heap = sct_heap_in_use();
    ASSERT_EQ(SCTClose(&pair.client), 1);
    sct_advance_clock(2 * kSecond); // after a second of repeating its unanswered shutdown
    settle();
    EXPECT_EQ(stateOf(client), -1); // no longer listed
    EXPECT_EQ(sct_socket_count(), listed - 1);
    sct_advance_clock(4 * kSecond);
    settle();
    EXPECT_LE(sct_heap_in_use(), heap - int64_t(sizeof(SctSocket))); // and freed
    // Never closed by its application, the other side stays listed.
    sct_advance_clock(10 * kSecond);
    settle();
    EXPECT_EQ(stateOf(pair.server), SCT_STATE_CLOSED);
}

TEST_F(SctTimers, UnansweredConnectRetriesThenGivesUpAfterThirtySeconds) {
    uint16_t rawPort = 0;
    int raw = openUdp(&rawPort);
    pair.udpClient = openUdp(&pair.clientPort);
    pair.client = SCTOpen();
    ASSERT_EQ(SCTBind(pair.client, pair.udpClient), 1);
    SCTConnectNoBlock(pair.client, "127.0.0.1", rawPort);
    Datagram d;
    ASSERT_TRUE(receiveControl(raw, 0, d, 2000));
    sct_advance_clock(kSecond / 2);
    ASSERT_TRUE(receiveControl(raw, 0, d, 2000)); // asked again
    EXPECT_EQ(stateOf(pair.client), SCT_STATE_CONNECTING);
    sct_advance_clock(31 * kSecond);
    ASSERT_TRUE(waitUntil([&] { return stateOf(pair.client) >= SCT_STATE_CLOSING; }, 3000));
    close(raw);
}

TEST_F(SctTimers, BacklogEntryWithoutSecondRequestExpires) {
    ASSERT_TRUE(openServer(pair));
    uint16_t rawPort = 0;
    int raw = openUdp(&rawPort);
    const sockaddr_in to = loopback(pair.serverPort);
    sendTo(raw, to, handshake(0, 4, 1234, 1476, 1000, 1, 77, 0));
    Datagram d;
    ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
    const uint32_t cookie = wordAt(d.bytes, 11);
    sct_advance_clock(31 * kSecond);
    settle();
    sendTo(raw, to, handshake(0, 4, 1234, 1476, 1000, -1, 77, cookie));
    EXPECT_FALSE(receiveControl(raw, 0, d, 400)); // the entry is gone
    EXPECT_EQ(SCTAccept(pair.listener, nullptr, nullptr), -1);
    close(raw);
}

// Connections that the listener made but the application never took are shut down and freed
// when their backlog entry expires or their listener closes.
TEST_F(SctTimers, UntakenConnectionsAreShutDownAndFreed) {
    struct Case {
        const char* name;
        bool closeListener;
        uint64_t wait; // ns on the layer's clock before the sockets go
    } cases[] = {{"entries expire", false, 31 * kSecond}, {"listener closes", true, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(openServer(pair, 64));
        settle();
        const int32_t listenerOnly = sct_socket_count();
        const int64_t listenerHeap = sct_heap_in_use();
        uint16_t rawPort = 0;
        const int raw = openUdp(&rawPort);
        for (uint32_t i = 0; i < 20; ++i)
            ASSERT_NE(connectByHand(raw, pair.serverPort, 500 + i), 0) << c.name << " " << i;
        EXPECT_EQ(sct_socket_count(), listenerOnly + 20) << c.name;
        EXPECT_GE(sct_heap_in_use(), listenerHeap + 20 * int64_t(sizeof(SctSocket))) << c.name;
        if (c.closeListener) {
            ASSERT_EQ(SCTClose(&pair.listener), 1);
        }
        sct_advance_clock(c.wait);
        // Each of them tells its peer.
        std::set<uint32_t> toldPeers;
        Datagram d;
        while (toldPeers.size() < 20 && receiveControl(raw, 5, d, 2000))
            toldPeers.insert(wordAt(d.bytes, 3));
        EXPECT_EQ(toldPeers.size(), 20u) << c.name;
        sct_advance_clock(2 * kSecond); // nobody answers: the shutdown is repeated for 1 s
        settle();
        sct_advance_clock(4 * kSecond); // the trash is emptied 3 s after
        settle();
        EXPECT_EQ(sct_socket_count(), c.closeListener ? 0 : listenerOnly) << c.name;
        EXPECT_LE(sct_heap_in_use(), listenerHeap) << c.name;
        close(raw);
        closePair(pair);
        ASSERT_EQ(startup(), 1);
    }
}

TEST_F(SctTimers, EverythingSentAndNoAckForASecondResendsFromTheOldest) {
    uint16_t rawPort = 0;
    int raw = openUdp(&rawPort);
    pair.udpClient = openUdp(&pair.clientPort);
    RawLink link;
    ASSERT_TRUE(connectToRawListener(raw, rawPort, pair.udpClient, link));
    pair.client = link.id;
    std::vector<char> m(3 * 1432, 'r');
    ASSERT_EQ(SCTSend(link.id, m.data(), int(m.size())), int(m.size()));
    Datagram d;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(receiveData(raw, d, 3000));
    sct_advance_clock(kSecond + kSecond / 10);
    // Every unacknowledged packet again, oldest first, and again after another quiet second.
    for (int32_t want : {0, 1, 2}) {
        ASSERT_TRUE(receiveData(raw, d, 3000));
        EXPECT_EQ(int32_t(wordAt(d.bytes, 0)), link.isn + want);
    }
    EXPECT_FALSE(receiveData(raw, d, 300));
    sct_advance_clock(kSecond);
    for (int32_t want : {0, 1, 2}) {
        ASSERT_TRUE(receiveData(raw, d, 3000));
        EXPECT_EQ(int32_t(wordAt(d.bytes, 0)), link.isn + want);
    }
    close(raw);
}
