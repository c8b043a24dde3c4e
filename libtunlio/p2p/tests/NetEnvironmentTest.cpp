/*
 * Tests how NetEnvironment finds its external address, with a loopback UdpPeer playing the
 * fallback server, and how its setters treat local addresses and state bits. The fixture points
 * the class at the peer, starts it and runs requests and retries on the scheduler thread, while
 * the test thread reads the probes and answers them. The setter test needs no scheduler and passes
 * a null environment.
 */
#include "DiscoveryTestSupport.h"

#include "vantor/NetEnvironment.h"

#include <stdlib.h>
#include <string.h>

using namespace vantor;
using namespace discovery_test;

namespace {

// Builds a 24-byte reply: an 8-byte head that begins with the type, low byte first, then the
// address padded with zeros to 16 bytes. The address may have at most 16 characters.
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
        // The server and port are set before the object is created and started, so its first probe
        // already goes to the peer, which has been bound since the fixture was constructed.
        NetEnvironment::setFallbackServer("127.0.0.1");
        NetEnvironment::setProbePort(server.port);
        net = new NetEnvironment(env, 1);
        net->start();
    }
    void TearDown() override {
        // Stopping needs a live scheduler, so it comes before the base class shuts that down.
        onScheduler([this] { net->stop(); });
        net.clear();
        SchedulerTest::TearDown();
    }
    // Calls the handler directly, so tests step through the retries without waiting for the timer.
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
    // The first request reached the server; retries one and two send it nothing, three to five do,
    // and the sixth is silent again.
    EXPECT_EQ(sent, (std::vector<bool>{false, false, true, true, true, false}));
}

TEST_F(NetEnvironmentTest, TheFirstReplyFromTheServerAskedSetsTheExternalAddress) {
    onScheduler([&] { net->requestExtIP(); });
    sockaddr_in probe{};
    ASSERT_FALSE(server.receive(5000, &probe).empty());
    UdpPeer stranger;
    // Four replies have to be ignored: one from another port, one of the wrong type, one a byte
    // short, and a valid one that comes after the address is set. Each carries its own address, so
    // a wrong choice shows in the text.
    stranger.sendTo(probe, probeReply("6.6.6.6"));
    server.sendTo(probe, probeReply("7.7.7.7", 0x1019));
    Bytes shortReply = probeReply("9.9.9.9");
    shortReply.resize(23);
    server.sendTo(probe, shortReply);
    server.sendTo(probe, probeReply("203.0.113.5"));
    server.sendTo(probe, probeReply("203.0.113.6"));
    char ext[16] = {};
    for (int i = 0; i < 200 && ext[0] == '\0'; ++i) {
        net->getExtIP(ext, sizeof(ext));
        if (ext[0] == '\0')
            usleep(10000);
    }
    drain();
    net->getExtIP(ext, sizeof(ext));
    EXPECT_STREQ(ext, "203.0.113.5");
}

// The request numbers come from a generator of the probe's own: the process-wide one, which the
// consumer may have seeded for itself, is neither reseeded nor drawn from.
TEST_F(NetEnvironmentTest, RequestNumbersLeaveTheProcessWideGeneratorAlone) {
    srand(4242);
    const int expected[3] = {rand(), rand(), rand()};
    srand(4242);
    // Equal seeds give equal sequences. Had the probe drawn one number, the next rand() here would
    // return expected[2] instead of expected[1].
    const int first = rand();
    onScheduler([&] { net->requestExtIP(); });
    ASSERT_EQ(server.receive(5000).size(), 8u);
    for (int i = 0; i < 3; ++i) {
        retry();
        server.receive(100);
    }
    EXPECT_EQ(first, expected[0]);
    EXPECT_EQ(rand(), expected[1]);
    EXPECT_EQ(rand(), expected[2]);
}

TEST(NetEnvironmentSetters, LocalAddressAndStateBits) {
    sp<NetEnvironment> net = new NetEnvironment(nullptr, 1);
    net->setLocalIP("192.168.1.20");
    EXPECT_TRUE(net->haveLocalIP());
    // Text that is not a dotted address clears the valid flag but keeps the old address, so
    // getLocalIP returns false and still fills the buffer.
    for (const char* bad : {"", "host.example", "1.2.3.4.5"}) {
        net->setLocalIP(bad);
        EXPECT_FALSE(net->haveLocalIP()) << bad;
        char local[16] = {};
        EXPECT_FALSE(net->getLocalIP(local, sizeof(local)));
        EXPECT_STREQ(local, "192.168.1.20");
    }
    net->setNetState(0x5, 1);
    // Clearing 0x1 from 0x5 leaves 0x4. haveNetState is satisfied by one shared bit, as 0x6 also
    // contains the unset 0x2.
    net->setNetState(0x1, 0);
    EXPECT_EQ(net->getNetState(), 0x4u);
    EXPECT_TRUE(net->haveNetState(0x6));
    net->setNetworkType(0, false);
    EXPECT_TRUE(net->isMobileNet());
    EXPECT_FALSE(net->mayPunch());
}

} // namespace
