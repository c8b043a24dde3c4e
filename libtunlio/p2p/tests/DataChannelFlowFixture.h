// A data channel's whole connect flow on loopback: a service whose components are doubles, a relay
// server that takes the channel's forwarding query, and fake devices that accept the channel over
// TCP or reliable UDP.
#pragma once

#include "DataChannelTestSupport.h"
#include "DiscoveryTestSupport.h"
#include "ServiceDoubles.h"

#include "vantor/Sct.h"
#include "vantor/SctCarrier.h"

#include "GroupsockHelper.h"
#include "TestTime.h"

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dchan_test {

using namespace vantor;
using discovery_test::Bytes;
using discovery_test::TcpServer;
using discovery_test::UdpPeer;
using vantor_test::EventListener;

// The device's end of one channel connection.
class FakeDevice {
public:
    virtual ~FakeDevice() = default;
    virtual uint16_t port() const = 0;
    // Takes the channel's connection.
    virtual bool accept() = 0;
    virtual bool send(const Bytes& data) = 0;
    // Exactly n bytes, appended to out.
    virtual bool read(Bytes& out, size_t n) = 0;
    // True once the channel has closed the connection.
    virtual bool seesClose() = 0;
    virtual void hangUp() = 0;
};

class TcpDevice : public FakeDevice {
public:
    uint16_t port() const override { return mServer.port; }
    bool accept() override { return mServer.accept(velmotest::ScaledMs(10000)); }
    bool send(const Bytes& data) override {
        return ::send(mServer.peer, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
    }
    bool read(Bytes& out, size_t n) override { return mServer.read(out, n, velmotest::ScaledMs(10000)); }
    bool seesClose() override {
        pollfd p{mServer.peer, POLLIN, 0};
        uint8_t b;
        return poll(&p, 1, velmotest::ScaledMs(10000)) == 1 && recv(mServer.peer, &b, 1, 0) <= 0;
    }
    void hangUp() override {
        close(mServer.peer);
        mServer.peer = -1;
    }

private:
    TcpServer mServer;
};

// An SCT listener on its own loopback UDP socket. The SCT layer lets go of a closed socket's UDP
// socket only some time later, so the socket is handed to the layer to close.
class SctDevice : public FakeDevice {
public:
    SctDevice() {
        sockaddr_in a = discovery_test::loopback(0);
        bind(mUdp, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        mPort = discovery_test::boundPort(mUdp);
        SCTBind(mListener, mUdp);
        SCTListen(mListener, 4);
    }
    ~SctDevice() override {
        hangUp();
        SCTClose(&mListener);
        sct_close_udp_when_unused(mUdp);
    }
    uint16_t port() const override { return mPort; }
    bool accept() override {
        hangUp();
        sockaddr_in from{};
        int length = sizeof(from);
        mPeer = SCTAcceptTimeOut(mListener, &from, &length, velmotest::ScaledMs(10000));
        return mPeer > 0;
    }
    bool send(const Bytes& data) override {
        for (size_t at = 0; at < data.size();) {
            const int piece = int(std::min<size_t>(data.size() - at, 16384));
            const int n = SCTSendTimeOut(mPeer, reinterpret_cast<const char*>(data.data() + at), piece,
                                         velmotest::ScaledMs(10000));
            if (n <= 0)
                return false;
            at += size_t(n);
        }
        return true;
    }
    bool read(Bytes& out, size_t n) override {
        const size_t goal = out.size() + n;
        char buffer[65536];
        while (out.size() < goal) {
            const int r = SCTRecvTimeOut(mPeer, buffer, sizeof(buffer), velmotest::ScaledMs(10000));
            if (r <= 0)
                return false;
            out.insert(out.end(), buffer, buffer + r);
        }
        return out.size() == goal;
    }
    bool seesClose() override {
        char buffer[64];
        for (int i = 0; i < 100 * velmotest::TimeScale(); ++i) {
            const int r = SCTRecvTimeOut(mPeer, buffer, sizeof(buffer), 100);
            if (r == 0)
                return true;
        }
        return false;
    }
    void hangUp() override {
        if (mPeer > 0)
            SCTClose(&mPeer);
        mPeer = -1;
    }

private:
    int mUdp = socket(AF_INET, SOCK_DGRAM, 0);
    int mListener = (startup(), SCTOpen());
    int mPeer = -1;
    uint16_t mPort = 0;
};

// A loopback TCP port that refuses connects: bound, so that no other socket takes it, but not
// listening.
struct ClosedTcpPort {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    ClosedTcpPort() {
        sockaddr_in a = discovery_test::loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        port = discovery_test::boundPort(fd);
    }
    ~ClosedTcpPort() { close(fd); }
};

// A loopback TCP port whose connects stay in progress: its listener's queue is full and never
// taken from.
struct StalledTcpPort {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int filler = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    StalledTcpPort() {
        sockaddr_in a = discovery_test::loopback(0);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(listener, 0);
        port = discovery_test::boundPort(listener);
        a.sin_port = htons(port);
        connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    ~StalledTcpPort() {
        close(filler);
        close(listener);
    }
};

// Bytes that show any loss, repetition or reordering.
inline Bytes pattern(size_t n, uint32_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = uint8_t(seed >> 16);
    }
    return out;
}

using discovery_test::threadCount;

template <typename F> bool eventually(F condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Runs stop on a thread of its own; false when it has not returned within a generous bound. The
// thread lets go of the channel before it reports.
inline bool stops(const sp<DataChannel>& channel) {
    auto result = std::make_shared<std::promise<int>>();
    std::future<int> done = result->get_future();
    std::thread([held = channel, result]() mutable {
        const int r = held->stop();
        held = nullptr;
        result->set_value(r);
    }).detach();
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready && done.get() == 0;
}

// Sends everything through the channel, waiting while a remainder is pending; false when the
// channel keeps refusing.
inline bool sendAll(const sp<DataChannel>& channel, const Bytes& data, size_t piece = 8192) {
    for (size_t at = 0; at < data.size();) {
        const uint32_t n = uint32_t(std::min(piece, data.size() - at));
        int refused = 0;
        while (channel->sendData(data.data() + at, n) != 0) {
            if (++refused > 1000)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        at += n;
    }
    return true;
}

// A row of a table of cases; its name names the case.
struct NamedRow {
    const char* name;
};
inline std::ostream& operator<<(std::ostream& os, const NamedRow& row) {
    return os << row.name;
}
template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

class ChannelFlowTest : public testing_doubles::ServiceTest {
protected:
    static void SetUpTestSuite() { ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK); }

    void TearDown() override {
        if (channel != nullptr)
            channel->stop();
        channel = nullptr;
        testing_doubles::ServiceTest::TearDown();
    }

    // The record of a device whose search flow has ended with a way to it, and whose relay server
    // is ours.
    void onlineDevice(const char* gid = "dev1") { onlineDevice(gid, relay.port); }
    void onlineDevice(const char* gid, uint16_t relayPort) {
        ASSERT_EQ(flowNotice(gid), (std::pair<std::string, int>(gid, 2)));
        ASSERT_TRUE(eventually([&] {
            device = deviceOf(gid);
            return device != nullptr && device->getCurrentFlow() == kFlowPreconnected;
        }));
        sp<BrinSvrInfo> info = new BrinSvrInfo;
        info->setParams("127.0.0.1", relayPort, BrinSvrInfo::kDefaultUdpPort);
        device->setBrinSvrInfo(true, info);
    }
    // The device answers LAN search at the fake device's reliable-UDP port.
    void inLan(const FakeDevice& at) {
        sp<LanDevice> lan = new LanDevice;
        lan->setParams("127.0.0.1", at.port(), 0);
        device->setLanDevice(true, lan);
        std::lock_guard<std::mutex> g(script.m);
        script.inLan.insert(device->getGid());
    }
    // A stored reliable-UDP pre-connection towards the fake device, over a carrier of its own.
    void udpPreconnected(uint32_t mode, const FakeDevice& at) {
        sp<Connection1> carrier = new Connection1(service->envir(), 1);
        ASSERT_EQ(carrier->openConnection(0), 0);
        device->setUDPPreConnectRs(carrier, mode, "127.0.0.1", at.port());
    }
    void tcpPreconnected(uint16_t port) { device->setTCPPreConnectRs(kModeTcpPreconnect, "127.0.0.1", port); }

    sp<DataChannel> open(const char* gid = "dev1") {
        channel = DataChannel::Create(service, 9);
        channel->setMetaData(gid, "u", "p", 0, 0, 0);
        channel->setDataChannelListener(&events);
        return channel;
    }

    // Takes the forwarding query of the channel's relay client.
    void takeQuery() {
        ASSERT_TRUE(relay.accept(velmotest::ScaledMs(10000)));
        Bytes query;
        ASSERT_TRUE(relay.read(query, 40, velmotest::ScaledMs(10000)));
        EXPECT_EQ(Bytes(query.begin(), query.begin() + 2), (Bytes{0x13, 0xA0}));
    }
    // The relay's answer for dev1: status, mode and the forwarding port on 127.0.0.1.
    void answer(uint32_t status, uint32_t mode, uint16_t port) {
        relay.send(discovery_test::relayReply(status, mode, "dev1", "127.0.0.1", port));
    }
    // Starts the channel and lets the relay forward it to `forward`: the relayed connection is
    // reported and carries the device's bytes.
    void connectOverRelay(TcpServer& forward) {
        ASSERT_EQ(channel->start(), 0);
        takeQuery();
        answer(0, 1, forward.port);
        ASSERT_TRUE(forward.accept());
        EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"connecting", at("connected 2", forward.port)}));
        forward.send({1});
        EXPECT_EQ(events.waitFor(3).back(), "raw 1x1");
    }
    static std::string at(const char* what, uint16_t port) {
        return std::string(what) + " 127.0.0.1:" + std::to_string(port);
    }

    EventListener events;
    TcpServer relay;
    sp<TunlDevice> device;
    sp<DataChannel> channel;
};

} // namespace dchan_test
