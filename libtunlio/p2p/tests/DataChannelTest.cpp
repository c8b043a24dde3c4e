/*
 * Drives a data channel through its consumer-facing behaviour at three depths. Frame tests copy
 * bytes straight into the channel's buffer and compare the recorded media calls. Read-loop and
 * command tests install a scripted connection through DataChannelTestAccess, which sets the
 * started state without a connect flow, and then check events or the exact bytes written. Flow
 * tests open the channel against a scripted service, a relay and local sockets, so start, connect,
 * switch of way, failure and stop run for real. Events arrive on the looper thread, so tests wait
 * for the n-th event before they compare the list.
 */
#include "vantor/DataChannel.h"

#include "DataChannelFlowFixture.h"
#include "DataChannelTestSupport.h"
#include "ScriptedConnection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace vantor;
using discovery_test::TcpServer;
using vantor_test::Bytes;
using vantor_test::Call;
using vantor_test::EventListener;
using vantor_test::frame;
using vantor_test::le32s;
using vantor_test::RecordingListener;
using vantor_test::ScriptedConnection;
using vantor_test::tlv;

namespace {

// The channel is created without a service, so nothing here can search for a device. Tests either
// feed the buffer directly or install conn through DataChannelTestAccess.
struct DataChannelTest : ::testing::Test {
    sp<DataChannel> channel = DataChannel::Create(nullptr, 5);
    sp<ScriptedConnection> conn = new ScriptedConnection;
    RecordingListener listener;

    // Stands in for one read: the bytes go behind those still unparsed, and handleDataBytes is
    // told how many were added. The data has to fit into the free rest of the buffer.
    void feed(const Bytes& data) {
        memcpy(channel->getDataBuffer() + channel->usedBytes(), data.data(), data.size());
        channel->handleDataBytes(int(data.size()));
    }
};

// All five frames are fed as one block, so the parser has to find each frame boundary itself. A
// frame's TLVs are gathered into one media call when its data TLV comes, while the two TLVs of the
// last frame give a call each.
TEST_F(DataChannelTest, FramesBecomeMediaCalls) {
    channel->setDataChannelListener(&listener);
    const Bytes info = {0xAA, 0xBB, 0xCC};
    Bytes key;
    // The second and third words become the picture size handed on with the data, here 720 and
    // 576.
    tlv(key, 0x0063, le32s({1, 720, 576}));
    tlv(key, 0x006E, info);
    tlv(key, 0x0064, {1, 2, 3, 4, 5}, 2); // the data runs to the frame end whatever its length field says
    Bytes other;
    // This frame brings neither 0x0063 nor 0x006E. The size from the frame before still applies,
    // but the extra information does not, so the call is "video" and not "videoInfo", with key 0
    // where type 0x0064 gave 1.
    tlv(other, 0x0065, {6, 7});
    Bytes audio;
    // The second word is what the listener receives, 0x1234 here; the first one does not show up
    // in the call.
    tlv(audio, 0x0061, le32s({0, 0x1234}));
    tlv(audio, 0x0062, {8, 9, 10});
    Bytes audioInfo;
    tlv(audioInfo, 0x0070, info);
    tlv(audioInfo, 0x0061, le32s({0, 7}));
    tlv(audioInfo, 0x0062, {11});
    Bytes misc;
    tlv(misc, 0x01B5, {1});
    tlv(misc, 0x0123, {2, 3});
    Bytes all;
    for (const Bytes* t : {&key, &other, &audio, &audioInfo, &misc}) {
        const Bytes f = frame(*t);
        all.insert(all.end(), f.begin(), f.end());
    }
    feed(all);

    const std::vector<Call> expected = {
        {"videoInfo", {1, 2, 3, 4, 5}, info, 720, 576, 1},
        {"video", {6, 7}, {}, 720, 576, 0}, // the video information is kept across frames
        {"audio", {8, 9, 10}, {}, 0x1234, 0, -1},
        {"audioInfo", {11}, info, 7, 0, -1},
        {"ext", {1}, {}, 0, 0, -1},
        {"tlv", {2, 3}, {}, 0x0123, 0, -1},
    };
    EXPECT_EQ(listener.calls, expected);
}

// Each frame holds a sound TLV 0x0124, then a broken one. The sound one must be delivered, and
// parsing must resume with the next frame.
TEST_F(DataChannelTest, BrokenTlvsEndTheFrame) {
    channel->setDataChannelListener(&listener);
    // Little-endian type 0x0123, length 1, value 7. If the parser stepped over the broken entry, a
    // second "tlv" call with {7} would be recorded.
    const Bytes tail = {0x23, 0x01, 1, 0, 7}; // a sound TLV behind the broken one
    std::vector<Bytes> cases;
    Bytes zeroLength;
    tlv(zeroLength, 0x0123, {});
    Bytes zeroType;
    tlv(zeroType, 0x0000, {1});
    Bytes overlong;
    // The length field claims 60 bytes where one follows, so the value would run past the frame
    // end. It needs no tail to show that.
    tlv(overlong, 0x0123, {1}, 60);
    for (Bytes body : {zeroLength, zeroType, overlong}) {
        if (body != overlong)
            body.insert(body.end(), tail.begin(), tail.end());
        Bytes first;
        tlv(first, 0x0124, {4});
        first.insert(first.end(), body.begin(), body.end());
        feed(frame(first));
    }
    const Call only = {"tlv", {4}, {}, 0x0124, 0, -1};
    // Three frames give three equal calls: one from each sound TLV, none from a broken entry or a
    // tail.
    EXPECT_EQ(listener.calls, std::vector<Call>(3, only));
}

// The first frame is consumed and dropped, not kept for a later listener. Were it queued, or left
// in the buffer, two calls would be counted.
TEST_F(DataChannelTest, NoListenerIsNotCalled) {
    Bytes t;
    tlv(t, 0x0064, {1, 2, 3});
    feed(frame(t));
    channel->setDataChannelListener(&listener);
    feed(frame(t));
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(DataChannelTest, PartialWriteHoldsOneRemainderSentOnceInOrder) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(channel->sendData(data.data(), uint32_t(data.size())), -1) << "not started";
    DataChannelTestAccess::connect(channel, conn);
    // Of the ten bytes the first write takes 3, so sendData returns 0 with 7 pending. The retries
    // then take 0, 2 and the last 5, without another sendData call.
    conn->capWrites({3, 0, 2}); // then a failed write, then part, then the rest
    EXPECT_EQ(channel->sendData(data.data(), uint32_t(data.size())), 0);
    EXPECT_EQ(channel->sendData(data.data(), 1), -1) << "a remainder is pending";
    // New data is accepted again once the remainder is out, so the test waits for all ten bytes
    // before it sends more.
    ASSERT_TRUE(conn->waitWritten(data.size()));
    const Bytes more = {11, 12};
    EXPECT_EQ(channel->sendData(more.data(), uint32_t(more.size())), 0);
    Bytes expected = data;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(conn->written(), expected);

    // When the very first write takes nothing, the message is refused as a whole and the caller
    // keeps it. This differs from a partial write, which counts as accepted.
    conn->capWrites({0});
    EXPECT_EQ(channel->sendData(more.data(), uint32_t(more.size())), -1) << "nothing written";
}

TEST_F(DataChannelTest, MetaDataAndModeValues) {
    // Pairs of input and expected channel number: 0 to 31 are kept, and a number outside that
    // range becomes 0.
    for (const auto& c : std::vector<std::pair<int, int>>{{0, 0}, {31, 31}, {32, 0}, {-1, 0}, {7, 7}}) {
        channel->setMetaData("gid", "user", "pw", c.first, 0, 0);
        EXPECT_EQ(channel->getChannelNO(), c.second) << c.first;
    }
    // The mapping is not by range: 0x100 and 0x200 both give 2, but 0x300 between 0x200 and 0x400
    // has no mapping and comes back unchanged.
    for (const auto& c :
         std::vector<std::pair<int, int>>{{0x002, 1}, {0x0FF, 1}, {0x100, 2}, {0x200, 2}, {0x400, 3}, {0x300, 0x300}}) {
        EXPECT_EQ(DataChannel::getModeValue(c.first), c.second) << std::hex << c.first;
    }
}

struct ReadLoopTest : DataChannelTest {
    EventListener events;
    // The connection is installed but reading is not started, so each test can first script data,
    // a write cap or a break and then call startReading.
    void SetUp() override {
        channel->setMetaData("gid", "u", "p", 0, 0, 0); // not reconnectable
        channel->setDataChannelListener(&events);
        DataChannelTestAccess::connect(channel, conn);
    }
};

TEST_F(ReadLoopTest, ReceivedBytesThenAReadErrorAreReported) {
    conn->push({7, 8, 9});
    // Times are in microseconds: connected 10 s ago, with an idle time-out of 40 s. The age makes
    // the later loss count as a lost connection (code 0) and not as a failed connect.
    DataChannelTestAccess::startReading(channel, 10000000, 40000000);
    EXPECT_EQ(events.waitFor(1), (std::vector<std::string>{"raw 7x3"}));
    conn->push({5});
    EXPECT_EQ(events.waitFor(2).back(), "raw 5x1");
    conn->breakNow();
    EXPECT_EQ(events.waitFor(3).back(), "disconnected 0");
    EXPECT_TRUE(conn->disconnected());
}

TEST_F(ReadLoopTest, LossRightAfterConnectingAndIdleTimeOut) {
    conn->breakNow();
    // With no time passed since the flow start, the same read error is reported as 5530 instead of
    // 0.
    DataChannelTestAccess::startReading(channel, 0, 40000000);
    EXPECT_EQ(events.waitFor(1), (std::vector<std::string>{"disconnected 5530"}));

    // A second channel is used because the first one has already reported its end.
    sp<DataChannel> idle = DataChannel::Create(nullptr, 6);
    EventListener idleEvents;
    idle->setMetaData("gid", "u", "p", 0, 0, 0);
    idle->setDataChannelListener(&idleEvents);
    DataChannelTestAccess::connect(idle, new ScriptedConnection);
    DataChannelTestAccess::startReading(idle, 10000000, 0); // any quiet read has passed the idle time-out
    EXPECT_EQ(idleEvents.waitFor(1), (std::vector<std::string>{"disconnected 5540"}));
}

TEST_F(DataChannelTest, ReadLoopWithoutAListenerReadsAndNoticesTheLoss) {
    channel->setMetaData("gid", "u", "p", 0, 0, 0); // not reconnectable: the loss is reported
    DataChannelTestAccess::connect(channel, conn);
    conn->push({1, 2, 3});
    DataChannelTestAccess::startReading(channel, 10000000, 40000000);
    // The loop must drain the connection even though nobody takes the bytes; otherwise it would
    // not get to the read that reveals the loss.
    EXPECT_TRUE(dchan_test::eventually([&] { return conn->unread() == 0; }));
    conn->breakNow();
    EXPECT_TRUE(dchan_test::eventually([&] { return conn->disconnected(); }));
}

// The unsent rest of a message is dropped with its lost connection: the next connection starts
// with the consumer's next message, not with a tail whose start it never carried.
TEST_F(ReadLoopTest, RemainderGoesWithItsLostConnection) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    // The first write takes 3 bytes and later ones none, so five bytes are still pending when the
    // connection breaks.
    conn->capWrites({3}, 0);
    ASSERT_EQ(channel->sendData(data.data(), uint32_t(data.size())), 0);
    conn->breakNow();
    DataChannelTestAccess::startReading(channel, 10000000, 40000000);
    EXPECT_EQ(events.waitFor(1), (std::vector<std::string>{"disconnected 0"}));

    sp<ScriptedConnection> next = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, next);
    const Bytes more = {9, 10};
    EXPECT_EQ(channel->sendData(more.data(), uint32_t(more.size())), 0);
    EXPECT_EQ(next->written(), more);
    // The old connection carried 1, 2, 3 and the new one just 9, 10; bytes 4 to 8 appear on
    // neither.
    EXPECT_EQ(conn->written(), Bytes(data.begin(), data.begin() + 3));
}

TEST_F(ReadLoopTest, StopEndsTheStartedStateAndTheConnection) {
    // SetUp has already set the started state, yet -2 comes back and not the 0 of a repeated
    // start: the missing service is noticed first.
    EXPECT_EQ(channel->start(), -2) << "no service";
    EXPECT_EQ(channel->stop(), 0);
    EXPECT_TRUE(conn->disconnected());
    const uint8_t b = 1;
    EXPECT_EQ(channel->sendData(&b, 1), -1);
    EXPECT_EQ(channel->reStart(), -1);
}

using dchan_test::ChannelFlowTest;
using dchan_test::FakeDevice;
using dchan_test::SctDevice;
using dchan_test::TcpDevice;

TEST_F(ChannelFlowTest, SearchEndingWithoutAWayIsReportedWithTheDeviceError) {
    {
        std::lock_guard<std::mutex> g(script.m);
        script.lbs["gone"].result = -1;
    }
    open("gone");
    ASSERT_EQ(channel->start(), 0);
    // Start reports success once the search is under way; its failure comes later as an event, so
    // the return value says nothing about the connection.
    EXPECT_EQ(channel->start(), 0) << "a second start changes nothing";
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected -1"}));
}

TEST_F(ChannelFlowTest, NoNetworkIsReported) {
    {
        std::lock_guard<std::mutex> g(script.m);
        script.netType = -1;
    }
    open("dev1");
    ASSERT_EQ(channel->start(), 0);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected -5400"}));
}

// Each way the direct path takes to the device, with the connection mode it stores.
struct Way : dchan_test::NamedRow {
    uint32_t mode;
    // Selects the kind of peer, and for ways other than the LAN also which pre-connection is
    // stored.
    bool reliableUdp;
};

struct ChannelWayTest : ChannelFlowTest, ::testing::WithParamInterface<Way> {};

// The channel connects over the way, reports it, hands every received byte to the consumer in
// order, sends the consumer's bytes, and on stop closes the connection, counts its client off the
// device record and lets its looper thread end with it.
TEST_P(ChannelWayTest, ConnectsCarriesBytesBothWaysAndStops) {
    const Way way = GetParam();
    onlineDevice();
    std::unique_ptr<FakeDevice> peer;
    if (way.reliableUdp)
        peer.reset(new SctDevice);
    else
        peer.reset(new TcpDevice);
    if (way.mode == kModeLanSct) {
        inLan(*peer);
        device->setNextFlow(kFlowBrinSvr); // a device on the LAN is taken while its search still runs
    } else if (way.reliableUdp)
        udpPreconnected(way.mode, *peer);
    else
        tcpPreconnected(peer->port());

    // Counted before open and start, so the threads the channel adds stand out at the end of the
    // test.
    const int threadsBefore = dchan_test::threadCount();
    // How a stream is cut into blocks is not predictable, so block events would make the event
    // list vary from run to run. The bytes are still collected for waitReceived.
    events.rawEvents = false;
    open();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(peer->accept());
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", at("connected 1", peer->port())}));

    const Bytes down = dchan_test::pattern(120000, 1);
    ASSERT_TRUE(peer->send(down));
    EXPECT_TRUE(events.waitReceived(down.size()) == down) << "received bytes differ";
    const Bytes up = dchan_test::pattern(80000, 2);
    ASSERT_TRUE(dchan_test::sendAll(channel, up));
    Bytes got;
    ASSERT_TRUE(peer->read(got, up.size()));
    EXPECT_TRUE(got == up) << "sent bytes differ";

    ASSERT_TRUE(dchan_test::stops(channel));
    EXPECT_TRUE(peer->seesClose());
    EXPECT_EQ(device->getClientCount(), 0);
    EXPECT_EQ(channel->sendData(up.data(), 1), -1);
    EXPECT_EQ(channel->reStart(), -1);
    // Drops the test's reference before the threads are counted. The looper ends on its own time,
    // hence the repeated check instead of a single one.
    channel = nullptr;
    EXPECT_TRUE(dchan_test::eventually([&] { return dchan_test::threadCount() <= threadsBefore; }));
}

// The stored modes differ, but the consumer is told mode 1 for each of these direct ways.
INSTANTIATE_TEST_SUITE_P(Ways, ChannelWayTest,
                         ::testing::Values(Way{{"LanAddress"}, kModeLanSct, true},
                                           Way{{"TcpPreconnection"}, kModeTcpPreconnect, false},
                                           Way{{"LocalReliableUdp"}, kModeLocalSct, true},
                                           Way{{"PunchedHole"}, kModePunch1, true},
                                           Way{{"PunchedHoleOfThePeer"}, kModePunch2, true}),
                         dchan_test::rowName<Way>);

TEST_F(ChannelFlowTest, WithoutPreconnectionTheRelayForwardsTheConnection) {
    TcpServer forward;
    onlineDevice();
    open();
    connectOverRelay(forward);
    const uint8_t out[2] = {8, 9};
    ASSERT_EQ(channel->sendData(out, sizeof(out)), 0);
    Bytes got;
    ASSERT_TRUE(forward.read(got, 2));
    EXPECT_EQ(got, (Bytes{8, 9}));
}

// While the pre-connection still runs the relay starts beside it; the direct way, once it comes,
// replaces the relayed connection and the consumer is told of the new mode.
TEST_F(ChannelFlowTest, DirectWayReplacesTheRelayedConnection) {
    TcpServer forward;
    TcpDevice direct;
    onlineDevice();
    device->setNextFlow(kFlowPreconnect);
    open();
    connectOverRelay(forward);

    // The way is stored before the flow state says the pre-connection is done, so a channel that
    // sees the new state also finds the way.
    tcpPreconnected(direct.port());
    device->setNextFlow(kFlowPreconnected);
    ASSERT_TRUE(direct.accept());
    // The relayed connection has left three events behind, so the mode change is the fourth and
    // the first block from the direct peer the fifth.
    EXPECT_EQ(events.waitFor(4).back(), at("mode changed 1", direct.port()));
    ASSERT_TRUE(direct.send({2, 2}));
    EXPECT_EQ(events.waitFor(5).back(), "raw 2x2");
    const uint8_t out = 7;
    ASSERT_EQ(channel->sendData(&out, 1), 0);
    Bytes got;
    ASSERT_TRUE(direct.read(got, 1));
    EXPECT_EQ(got, Bytes{7});
    pollfd p{forward.peer, POLLIN, 0};
    uint8_t b;
    // A recv of 0 after poll reports the socket readable means an orderly close by the channel; a
    // stray byte would return 1 and fail the test.
    EXPECT_TRUE(poll(&p, 1, 10000) == 1 && recv(forward.peer, &b, 1, 0) == 0) << "the relayed connection is closed";
}

// A relay started beside the direct path fails silently (the service still hears of an offline
// device); the direct way then connects as if nothing had happened.
TEST_F(ChannelFlowTest, FailingFallbackRelayIsNotReported) {
    TcpDevice direct;
    onlineDevice();
    device->setNextFlow(kFlowPreconnect);
    open();
    ASSERT_EQ(channel->start(), 0);
    takeQuery();
    answer(2, 0, 0);
    // This is the service's listener, not the channel's. Waiting for it proves the failed relay
    // was processed before the direct way is offered.
    ASSERT_TRUE(listener->waitFor(2));
    EXPECT_EQ(listener->take().back(), (std::pair<std::string, int>("dev1", -2)));

    tcpPreconnected(direct.port());
    device->setNextFlow(kFlowPreconnected);
    ASSERT_TRUE(direct.accept());
    // The list is compared as a whole, so a "disconnected" from the failed relay in between would
    // fail here.
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", at("connected 1", direct.port())}));
}

// The relay path taken without a direct way: each failure is reported with its code.
struct RelayFailure : dchan_test::NamedRow {
    uint32_t status;
    uint32_t mode;
    // Sends the channel to a port that refuses connections instead of the listening forward
    // server.
    bool refuseForward;
    int code;
};

struct RelayFailureTest : ChannelFlowTest, ::testing::WithParamInterface<RelayFailure> {};

TEST_P(RelayFailureTest, IsReportedWithItsCode) {
    const RelayFailure f = GetParam();
    TcpServer forward;
    dchan_test::ClosedTcpPort closed;
    onlineDevice();
    open();
    ASSERT_EQ(channel->start(), 0);
    takeQuery();
    answer(f.status, f.mode, f.refuseForward ? closed.port : forward.port);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected " + std::to_string(f.code)}));
}

// A status other than 0 decides the result before any forward connection: "OtherStatus" names a
// listening port and still ends with -2. With status 0 the channel does connect, so
// "ForwardRefused" gets 5002 from the refused port.
INSTANTIATE_TEST_SUITE_P(Relay, RelayFailureTest,
                         ::testing::Values(RelayFailure{{"ForwardUnavailable"}, 0xFFFFFFFFu, 0, false, -5000},
                                           RelayFailure{{"DeviceOffline"}, 2, 0, false, -2},
                                           RelayFailure{{"OtherStatus"}, 3, 1, false, -2},
                                           RelayFailure{{"ForwardRefused"}, 0, 1, true, 5002}),
                         dchan_test::rowName<RelayFailure>);

// Here the relay itself refuses the connection, so there is no query to answer, unlike a refused
// forward address, which the relay's answer supplies.
TEST_F(ChannelFlowTest, UnreachableRelayIsReportedWithTheDeviceError) {
    dchan_test::ClosedTcpPort closed;
    onlineDevice("dev1", closed.port);
    open();
    ASSERT_EQ(channel->start(), 0);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected -10061"}));
}

// A LAN connection whose check keeps answering "connecting" fails once its budget is spent.
TEST_F(ChannelFlowTest, LanConnectionThatNeverCompletesFailsWhenItsBudgetIsSpent) {
    // The port is bound but does not answer, so the connection attempt stays pending instead of
    // being refused.
    discovery_test::UdpPeer silent;
    onlineDevice();
    sp<LanDevice> lan = new LanDevice;
    lan->setParams("127.0.0.1", silent.port, 0);
    device->setLanDevice(true, lan);
    {
        std::lock_guard<std::mutex> g(script.m);
        script.inLan.insert("dev1");
    }
    open();
    ASSERT_EQ(channel->start(), 0);
    // Waits for the attempt to exist, then cuts its remaining budget to 160 ms. A null result
    // would mean that no LAN connection was tried at all.
    ASSERT_NE(DataChannelTestAccess::shortenConnectCheck(channel, 160), nullptr);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected 5110"}));
    EXPECT_EQ(script.count("forget:dev1"), 1u) << "the LAN address that did not work is forgotten";
}

// A relayed connection whose check keeps answering "connecting" fails once its budget is spent.
TEST_F(ChannelFlowTest, RelayedConnectionThatNeverCompletesFailsWhenItsBudgetIsSpent) {
    dchan_test::StalledTcpPort stalled;
    onlineDevice();
    open();
    ASSERT_EQ(channel->start(), 0);
    takeQuery();
    answer(0, 1, stalled.port);
    // The forward connection exists only after the relay's answer, so this must follow answer().
    // It changes the relay path's own budget, separate from that of the direct path.
    ASSERT_NE(DataChannelTestAccess::shortenForwardCheck(channel, 160), nullptr);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected 6110"}));
}

struct IOCtrlTest : DataChannelTest {
    void SetUp() override { DataChannelTestAccess::connect(channel, conn); }
    // Reads whichever connection conn currently holds. Tests swap in a new one before the next
    // command, so each comparison sees that command's bytes alone.
    Bytes sent() { return conn->written(); }
};

TEST_F(IOCtrlTest, PtzAndTalkCommandsAreGoldenFrames) {
    // The big-endian length counts the four zero bytes after it and the TLVs: 4 + 4 + 24 = 32. TLV
    // type and length are little-endian, so 0x33, 0 and 24, 0 announce a 24-byte value.
    const Bytes head = {0, 0, 0, 32, 0, 0, 0, 0, 0x33, 0, 24, 0};
    Bytes zoom = head;
    // Payload byte 4 is the channel number plus one (0 gives 1) and byte 5 the command. For
    // command 10 the argument 5 lands at offset 16.
    zoom.insert(zoom.end(), {0, 0, 0, 0, 1, 10, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(channel->getIOCtrl()->sendPTZCmd(10, 5), 0);
    EXPECT_EQ(sent(), zoom);

    channel->setMetaData("gid", "u", "p", 2, 0, 0);
    conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    Bytes pan = head;
    // Channel number 2 gives 3 in byte 4, next to command 3. For this command the argument sits at
    // offset 8 instead of 16.
    pan.insert(pan.end(), {0, 0, 0, 0, 3, 3, 16, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(channel->getIOCtrl()->sendPTZCmd(3, 5), 0);
    EXPECT_EQ(sent(), pan);

    conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    ASSERT_EQ(channel->getIOCtrl()->sendTalkCmd(0x101), 0);
    // Of 0x101 just the low byte is sent: the value field reads 1, 0, 0, 0.
    EXPECT_EQ(sent(), (Bytes{0, 0, 0, 16, 0, 0, 0, 0, 0x4B, 0x01, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(IOCtrlTest, AudioFramesCarryTwoTlvs) {
    const Bytes audio(320, 0x5A);
    ASSERT_EQ(channel->getIOCtrl()->sendAudioData(0x04030201, audio.data(), uint32_t(audio.size())), 0);
    // Length 0x154 is 340: 4 + (4 + 8) + (4 + 320). The word 0x04030201 goes out little-endian as
    // 1, 2, 3, 4, and 0x40, 1 is the audio length 320.
    Bytes expected = {0, 0, 1, 0x54, 0, 0, 0, 0, 0x61, 0, 8, 0, 1, 0, 0, 0, 1, 2, 3, 4, 0x62, 0, 0x40, 1};
    expected.insert(expected.end(), audio.begin(), audio.end());
    EXPECT_EQ(sent(), expected);

    conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    const Bytes info = {7, 8, 9};
    ASSERT_EQ(channel->getIOCtrl()->sendAudioDataByManu(info.data(), 3, audio.data(), 2), 0);
    EXPECT_EQ(sent(), (Bytes{0, 0, 0, 17, 0, 0, 0, 0, 0x6E, 0, 3, 0, 7, 8, 9, 0x6F, 0, 2, 0, 0x5A, 0x5A}));
}

TEST_F(IOCtrlTest, OverlongValuesAndPendingRemaindersSendNothing) {
    // One byte more than a 16-bit TLV length can express. Such a call must fail before anything is
    // written, as half a frame would upset the stream.
    const Bytes big(65536, 1);
    EXPECT_EQ(channel->getIOCtrl()->sendAudioData(0, big.data(), uint32_t(big.size())), -1);
    EXPECT_EQ(channel->getIOCtrl()->sendAudioDataByManu(big.data(), uint32_t(big.size()), big.data(), 1), -1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(channel->getIOCtrl()->sendAudioData(0, big.data(), 65535), 0) << "the longest value that fits";

    conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    conn->capWrites({4}, 0); // the rest never goes out
    // The frame has 20 bytes: 4 are written and 16 stay pending, which still counts as success.
    // The next command is then refused, so it cannot land inside the unfinished frame.
    ASSERT_EQ(channel->getIOCtrl()->sendTalkCmd(1), 0);
    EXPECT_EQ(channel->getIOCtrl()->sendPTZCmd(1, 1), -1);
}

} // namespace
