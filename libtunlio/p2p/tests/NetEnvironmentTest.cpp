#include "DiscoveryTestSupport.h"

#include "vantor/NetEnvironment.h"

#include <string.h>

using namespace vantor;
using namespace discovery_test;

namespace {

Bytes probeReply(const char* address, uint16_t type = 0x101A) {
    Bytes r{uint8_t(type), uint8_t(type >> 8), 20, 0, 0, 0, 0, 0};
    Bytes text(16, 0);
    memcpy(text.data(), address, strlen(address));
    r.insert(r.end(), text.begin(), text.end());
    return r;
}

class NetEnvironmentTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        NetEnvironment::setFallbackServer("127.0.0.1");
        NetEnvironment::setProbePort(server.port);
        net = new NetEnvironment(env, 1);
        net->start();
    }
    void TearDown() override {
        onScheduler([this] { net->stop(); });
        net.clear();
        SchedulerTest::TearDown();
    }
    void retry() {
        onScheduler([this] { NetEnvironment::retryHandler(net.get()); });
    }

    UdpPeer server;
    sp<NetEnvironment> net;
};

TEST_F(NetEnvironmentTest, WithoutARelayServerTheFallbackIsAskedFromSixSecondsOn) {
    int r = -1;
    onScheduler([&] { r = net->requestExtIP(); });
    ASSERT_EQ(r, 0);
    const Bytes first = server.receive(5000);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0x19, 0x10, 4, 0}));
    const uint32_t number = first[4] | first[5] << 8 | first[6] << 16 | uint32_t(first[7]) << 24;
    EXPECT_GE(number, 0x36000u);
    EXPECT_LE(number, 0x3607Fu);

    std::vector<bool> sent;
    for (int i = 0; i < 6; ++i) {
        retry();
        sent.push_back(!server.receive(100).empty());
    }
    EXPECT_EQ(sent, (std::vector<bool>{false, false, true, true, true, false}));
}

TEST_F(NetEnvironmentTest, TheFirstReplyFromTheServerAskedSetsTheExternalAddress) {
    onScheduler([&] { net->requestExtIP(); });
    sockaddr_in probe{};
    ASSERT_FALSE(server.receive(5000, &probe).empty());
    UdpPeer stranger;
    stranger.sendTo(probe, probeReply("6.6.6.6"));
    server.sendTo(probe, probeReply("7.7.7.7", 0x1019));
    Bytes shortReply = probeReply("9.9.9.9");
    shortReply.resize(23);
    server.sendTo(probe, shortReply);
    server.sendTo(probe, probeReply("203.0.113.5"));
    server.sendTo(probe, probeReply("203.0.113.6"));
    std::string ext;
    for (int i = 0; i < 200 && ext.empty(); ++i) {
        onScheduler([&] { ext = net->getExtIP(); });
        if (ext.empty())
            usleep(10000);
    }
    drain();
    onScheduler([&] { ext = net->getExtIP(); });
    EXPECT_EQ(ext, "203.0.113.5");
}

TEST(NetEnvironmentSetters, LocalAddressAndStateBits) {
    sp<NetEnvironment> net = new NetEnvironment(nullptr, 1);
    net->setLocalIP("192.168.1.20");
    EXPECT_TRUE(net->haveLocalIP());
    for (const char* bad : {"", "host.example", "1.2.3.4.5"}) {
        net->setLocalIP(bad);
        EXPECT_FALSE(net->haveLocalIP()) << bad;
        EXPECT_STREQ(net->getLocalIP(), "192.168.1.20");
    }
    net->setNetState(0x5, 1);
    net->setNetState(0x1, 0);
    EXPECT_EQ(net->getNetState(), 0x4u);
    EXPECT_TRUE(net->haveNetState(0x6));
    net->setNetworkType(0, false);
    EXPECT_TRUE(net->isMobileNet());
    EXPECT_FALSE(net->mayPunch());
}

} // namespace
