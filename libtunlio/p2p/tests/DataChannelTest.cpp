#include "vantor/DataChannel.h"

#include "DataChannelTestSupport.h"
#include "DiscoveryTestSupport.h"
#include "ScriptedConnection.h"
#include "ServiceDoubles.h"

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

struct DataChannelTest : ::testing::Test {
    sp<DataChannel> channel = DataChannel::Create(nullptr, 5);
    sp<ScriptedConnection> conn = new ScriptedConnection;
    RecordingListener listener;

    void feed(const Bytes& data) {
        memcpy(channel->getDataBuffer() + channel->usedBytes(), data.data(), data.size());
        channel->handleDataBytes(int(data.size()));
    }
};

TEST_F(DataChannelTest, FramesBecomeMediaCalls) {
    channel->setDataChannelListener(&listener);
    const Bytes info = {0xAA, 0xBB, 0xCC};
    Bytes key;
    tlv(key, 0x0063, le32s({1, 720, 576}));
    tlv(key, 0x006E, info);
    tlv(key, 0x0064, {1, 2, 3, 4, 5}, 2); // the data runs to the frame end whatever its length field says
    Bytes other;
    tlv(other, 0x0065, {6, 7});
    Bytes audio;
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

TEST_F(DataChannelTest, BrokenTlvsEndTheFrame) {
    channel->setDataChannelListener(&listener);
    const Bytes tail = {0x23, 0x01, 1, 0, 7}; // a sound TLV behind the broken one
    std::vector<Bytes> cases;
    Bytes zeroLength;
    tlv(zeroLength, 0x0123, {});
    Bytes zeroType;
    tlv(zeroType, 0x0000, {1});
    Bytes overlong;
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
    EXPECT_EQ(listener.calls, std::vector<Call>(3, only));
}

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
    conn->capWrites({3, 0, 2}); // then a failed write, then part, then the rest
    EXPECT_EQ(channel->sendData(data.data(), uint32_t(data.size())), 0);
    EXPECT_EQ(channel->sendData(data.data(), 1), -1) << "a remainder is pending";
    ASSERT_TRUE(conn->waitWritten(data.size()));
    const Bytes more = {11, 12};
    EXPECT_EQ(channel->sendData(more.data(), uint32_t(more.size())), 0);
    Bytes expected = data;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(conn->written(), expected);

    conn->capWrites({0});
    EXPECT_EQ(channel->sendData(more.data(), uint32_t(more.size())), -1) << "nothing written";
}

TEST_F(DataChannelTest, MetaDataAndModeValues) {
    for (const auto& c : std::vector<std::pair<int, int>>{{0, 0}, {31, 31}, {32, 0}, {-1, 0}, {7, 7}}) {
        channel->setMetaData("gid", "user", "pw", c.first, 0, 0);
        EXPECT_EQ(channel->getChannelNO(), c.second) << c.first;
    }
    for (const auto& c :
         std::vector<std::pair<int, int>>{{0x002, 1}, {0x0FF, 1}, {0x100, 2}, {0x200, 2}, {0x400, 3}, {0x300, 0x300}}) {
        EXPECT_EQ(DataChannel::getModeValue(c.first), c.second) << std::hex << c.first;
    }
}

struct ReadLoopTest : DataChannelTest {
    EventListener events;
    void SetUp() override {
        channel->setMetaData("gid", "u", "p", 0, 0, 0); // not reconnectable
        channel->setDataChannelListener(&events);
        DataChannelTestAccess::connect(channel, conn);
    }
};

TEST_F(ReadLoopTest, ReceivedBytesThenAReadErrorAreReported) {
    conn->push({7, 8, 9});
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
    DataChannelTestAccess::startReading(channel, 0, 40000000);
    EXPECT_EQ(events.waitFor(1), (std::vector<std::string>{"disconnected 5530"}));

    sp<DataChannel> idle = DataChannel::Create(nullptr, 6);
    EventListener idleEvents;
    idle->setMetaData("gid", "u", "p", 0, 0, 0);
    idle->setDataChannelListener(&idleEvents);
    DataChannelTestAccess::connect(idle, new ScriptedConnection);
    DataChannelTestAccess::startReading(idle, 10000000, 0); // any quiet read has passed the idle time-out
    EXPECT_EQ(idleEvents.waitFor(1), (std::vector<std::string>{"disconnected 5540"}));
}

TEST_F(ReadLoopTest, StopEndsTheStartedStateAndTheConnection) {
    EXPECT_EQ(channel->start(), -2) << "no service";
    EXPECT_EQ(channel->stop(), 0);
    EXPECT_TRUE(conn->disconnected());
    const uint8_t b = 1;
    EXPECT_EQ(channel->sendData(&b, 1), -1);
    EXPECT_EQ(channel->reStart(), -1);
}

// The channel's start against a service whose components are doubles.
class ChannelFlowTest : public testing_doubles::ServiceTest {
protected:
    EventListener events;
    sp<DataChannel> open(const char* gid) {
        sp<DataChannel> channel = DataChannel::Create(service, 9);
        channel->setMetaData(gid, "u", "p", 0, 0, 0);
        channel->setDataChannelListener(&events);
        return channel;
    }
};

TEST_F(ChannelFlowTest, SearchEndingWithoutAWayIsReportedWithTheDeviceError) {
    {
        std::lock_guard<std::mutex> g(script.m);
        script.lbs["gone"].result = -1;
    }
    sp<DataChannel> channel = open("gone");
    ASSERT_EQ(channel->start(), 0);
    EXPECT_EQ(channel->start(), 0) << "a second start changes nothing";
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected -1"}));
    channel->stop();
}

TEST_F(ChannelFlowTest, NoNetworkIsReported) {
    {
        std::lock_guard<std::mutex> g(script.m);
        script.netType = -1;
    }
    sp<DataChannel> channel = open("dev1");
    ASSERT_EQ(channel->start(), 0);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected -5400"}));
    channel->stop();
}

TEST_F(ChannelFlowTest, TcpPreconnectionResultIsConnectedReadAndWritten) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof(a);
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);

    EXPECT_EQ(flowNotice("dev1"), (std::pair<std::string, int>("dev1", 2)));
    sp<TunlDevice> device;
    ASSERT_GT(service->connect2(device, "dev1", true), 0);
    device->setTCPPreConnectRs(kModeTcpPreconnect, "127.0.0.1", port);

    sp<DataChannel> channel = open("dev1");
    ASSERT_EQ(channel->start(), 0);
    const std::string connected = "connected 1 127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", connected}));
    const int peer = accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(send(peer, "\x2a\x01", 2, 0), 2);
    EXPECT_EQ(events.waitFor(3).back(), "raw 42x2");
    const uint8_t out[3] = {4, 5, 6};
    ASSERT_EQ(channel->sendData(out, sizeof(out)), 0);
    uint8_t got[3] = {};
    EXPECT_EQ(recv(peer, got, sizeof(got), MSG_WAITALL), 3);
    EXPECT_EQ(Bytes(got, got + 3), Bytes(out, out + 3));
    channel->stop();
    close(peer);
    close(server);
}

// Little-endian field of n bytes.
void putLE(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A relay server on loopback for the channel's forwarding query.
struct RelayFlowTest : ChannelFlowTest {
    TcpServer relay;
    sp<DataChannel> channel;

    // Starts the channel for an online device whose relay server is ours, and takes its query.
    void startAndTakeQuery() {
        EXPECT_EQ(flowNotice("dev1"), (std::pair<std::string, int>("dev1", 2)));
        sp<TunlDevice> device;
        ASSERT_GT(service->connect2(device, "dev1", true), 0);
        sp<BrinSvrInfo> info = new BrinSvrInfo;
        info->setParams("127.0.0.1", relay.port, BrinSvrInfo::kDefaultUdpPort);
        device->setBrinSvrInfo(true, info);
        channel = open("dev1");
        ASSERT_EQ(channel->start(), 0);
        ASSERT_TRUE(relay.accept());
        Bytes query;
        ASSERT_TRUE(relay.read(query, 40));
        EXPECT_EQ(Bytes(query.begin(), query.begin() + 2), (Bytes{0x13, 0xA0}));
    }
    void answer(uint32_t status, uint32_t mode, uint16_t port) {
        Bytes a;
        putLE(a, 0xA021, 2);
        putLE(a, 78, 2);
        putLE(a, status, 4);
        putLE(a, mode, 4);
        Bytes gid(32, 0);
        memcpy(gid.data(), "dev1", 4);
        a.insert(a.end(), gid.begin(), gid.end());
        Bytes address(16, 0);
        memcpy(address.data(), "127.0.0.1", 9);
        a.insert(a.end(), address.begin(), address.end());
        a.resize(a.size() + 20, 0);
        putLE(a, port, 2);
        relay.send(a);
    }
    void TearDown() override {
        if (channel != nullptr)
            channel->stop();
        channel = nullptr;
        ChannelFlowTest::TearDown();
    }
};

TEST_F(RelayFlowTest, WithoutPreconnectionTheRelayForwardsTheConnection) {
    TcpServer forward;
    startAndTakeQuery();
    answer(0, 1, forward.port);
    ASSERT_TRUE(forward.accept());
    const std::string connected = "connected 2 127.0.0.1:" + std::to_string(forward.port);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", connected}));
}

TEST_F(RelayFlowTest, OfflineDeviceIsReported) {
    startAndTakeQuery();
    answer(2, 0, 0);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", "disconnected -2"}));
}

struct IOCtrlTest : DataChannelTest {
    void SetUp() override { DataChannelTestAccess::connect(channel, conn); }
    Bytes sent() { return conn->written(); }
};

TEST_F(IOCtrlTest, PtzAndTalkCommandsAreGoldenFrames) {
    const Bytes head = {0, 0, 0, 32, 0, 0, 0, 0, 0x33, 0, 24, 0};
    Bytes zoom = head;
    zoom.insert(zoom.end(), {0, 0, 0, 0, 1, 10, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(channel->getIOCtrl()->sendPTZCmd(10, 5), 0);
    EXPECT_EQ(sent(), zoom);

    channel->setMetaData("gid", "u", "p", 2, 0, 0);
    conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    Bytes pan = head;
    pan.insert(pan.end(), {0, 0, 0, 0, 3, 3, 16, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(channel->getIOCtrl()->sendPTZCmd(3, 5), 0);
    EXPECT_EQ(sent(), pan);

    conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    ASSERT_EQ(channel->getIOCtrl()->sendTalkCmd(0x101), 0);
    EXPECT_EQ(sent(), (Bytes{0, 0, 0, 16, 0, 0, 0, 0, 0x4B, 0x01, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(IOCtrlTest, AudioFramesCarryTwoTlvs) {
    const Bytes audio(320, 0x5A);
    ASSERT_EQ(channel->getIOCtrl()->sendAudioData(0x04030201, audio.data(), uint32_t(audio.size())), 0);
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
    const Bytes big(65536, 1);
    EXPECT_EQ(channel->getIOCtrl()->sendAudioData(0, big.data(), uint32_t(big.size())), -1);
    EXPECT_EQ(channel->getIOCtrl()->sendAudioDataByManu(big.data(), uint32_t(big.size()), big.data(), 1), -1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(channel->getIOCtrl()->sendAudioData(0, big.data(), 65535), 0) << "the longest value that fits";

    conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    conn->capWrites({4}, 0); // the rest never goes out
    ASSERT_EQ(channel->getIOCtrl()->sendTalkCmd(1), 0);
    EXPECT_EQ(channel->getIOCtrl()->sendPTZCmd(1, 1), -1);
}

} // namespace
