// Data channel rules that take real seconds: the reconnect wait after a lost connection, the retry
// of a failed pre-connection, and stop while the looper is busy.
#include "DataChannelFlowFixture.h"
#include "DataChannelTestSupport.h"
#include "ScriptedConnection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace vantor;
using dchan_test::ChannelFlowTest;
using dchan_test::SctDevice;
using discovery_test::TcpServer;
using vantor_test::EventListener;
using vantor_test::ScriptedConnection;

namespace {

// A reconnectable channel over a relayed TCP connection that drops long after connecting: after
// the 2 s wait the consumer is told at once, as such a connection has no budget to wait on.
TEST(DataChannelReconnectTest, LostRelayedTcpConnectionReconnectsAfterTheWait) {
    sp<DataChannel> channel = DataChannel::Create(nullptr, 3);
    EventListener events;
    channel->setMetaData("gid", "u", "p", 0, 0, 0);
    channel->setReconnectable(true);
    channel->setDataChannelListener(&events);
    sp<ScriptedConnection> conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    DataChannelTestAccess::setFlowMode(channel, kModeFwdTcp);
    conn->breakNow();
    DataChannelTestAccess::startReading(channel, 600000000, 40000000);
    EXPECT_EQ(events.waitFor(1), (std::vector<std::string>{"reconnecting"}));
    EXPECT_TRUE(conn->disconnected());
    channel->stop();
}

// A reconnectable channel to a reliable-UDP device whose connection has lasted and then drops.
struct LostConnectionTest : ChannelFlowTest {
    SctDevice peer;
    std::string connected;

    void connectThenLose() {
        open();
        channel->setReconnectable(true);
        ASSERT_EQ(channel->start(), 0);
        ASSERT_TRUE(peer.accept());
        connected = at("connected 1", peer.port());
        EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", connected}));
        DataChannelTestAccess::backdateFlowStart(channel, 600000000);
        peer.hangUp();
    }
};

// A device on the LAN: after the 2 s wait the channel restarts at once (the device is still on the
// LAN) and connects to it again.
TEST_F(LostConnectionTest, LanDeviceIsReconnected) {
    onlineDevice();
    inLan(peer);
    connectThenLose();
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(events.waitFor(4), (std::vector<std::string>{"connecting", connected, "reconnecting", connected}));
    EXPECT_EQ(script.count("forget:dev1"), 1u) << "the lost LAN way is searched for again";
    ASSERT_TRUE(peer.send({6, 6, 6}));
    EXPECT_EQ(events.waitFor(5).back(), "raw 6x3");
}

// A lost connection over a stored reliable-UDP way to a device off the LAN: the channel waits out
// a budget of 10 s in 200 ms steps before it restarts, then tries the stored way again.
TEST_F(LostConnectionTest, PreconnectedDeviceIsReconnectedAfterTheWait) {
    onlineDevice();
    udpPreconnected(kModeLocalSct, peer);
    connectThenLose();
    EXPECT_EQ(DataChannelTestAccess::shortenReconnectWait(channel, 400), 10000);
    udpPreconnected(kModeLocalSct, peer); // the service's new pre-connection
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(events.waitFor(4), (std::vector<std::string>{"connecting", connected, "reconnecting", connected}));
}

// A stored pre-connection that cannot be connected is pre-connected again once; when that fails
// too, the relay path is taken.
TEST_F(ChannelFlowTest, FailedPreconnectionIsRetriedOnceThenTheRelayIsAsked) {
    dchan_test::ClosedTcpPort refused;
    TcpServer forward;
    onlineDevice();
    tcpPreconnected(refused.port);
    const size_t preconnects = script.count("pre:dev1");
    open();
    channel->setModeChangeable(false); // no parallel relay: only the retry rule leads there
    ASSERT_EQ(channel->start(), 0);
    takeQuery();
    EXPECT_EQ(script.count("pre:dev1"), preconnects + 1);
    answer(0, 1, forward.port);
    ASSERT_TRUE(forward.accept());
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", at("connected 2", forward.port)}));
}

// A consumer that holds the looper in onConnected: stop gives up waiting for the looper after its
// 2 s and ends the started state on the calling thread.
struct BlockingListener : EventListener {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
    void onConnected(int mode, const char* address, int port) override {
        std::unique_lock<std::mutex> l(m);
        entered = true;
        cv.notify_all();
        cv.wait_for(l, std::chrono::seconds(20), [&] { return released; });
        l.unlock();
        EventListener::onConnected(mode, address, port);
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> l(m);
        released = true;
        cv.notify_all();
    }
};

TEST_F(ChannelFlowTest, StopWhileTheLooperIsBusyEndsTheChannelOnTheCallingThread) {
    dchan_test::TcpDevice peer;
    BlockingListener blocking;
    onlineDevice();
    tcpPreconnected(peer.port());
    open();
    channel->setDataChannelListener(&blocking);
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(blocking.waitEntered());
    const bool stopped = dchan_test::stops(channel);
    blocking.release();
    ASSERT_TRUE(stopped);
    // The report held back is still delivered; after it the looper no longer uses the listener.
    EXPECT_EQ(blocking.waitFor(2), (std::vector<std::string>{"connecting", at("connected 1", peer.port())}));
    EXPECT_TRUE(peer.seesClose());
    EXPECT_EQ(device->getClientCount(), 0);
    const uint8_t b = 1;
    EXPECT_EQ(channel->sendData(&b, 1), -1);
    channel = nullptr;
}

} // namespace
