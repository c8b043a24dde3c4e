// Hole punching against a scripted relay server and device on loopback addresses: the server
// query, the punch request, and which datagrams the helper believes.
#include "DiscoveryTestSupport.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/PreConnectHelper.h"
#include "vantor/PunchHelper.h"

#include <string.h>

using namespace vantor;
using namespace discovery_test;

namespace {

struct PunchResult {
    std::string gid;
    int kind;
    bool socket;
    std::string address;
    uint16_t port;
};

class Owner : public PreConnectHelper {
public:
    Owner() : PreConnectHelper(nullptr) {}
    void onUdpSvrResponse(const char* gid, int result) override {
        server.add(std::string(gid) + ":" + std::to_string(result));
    }
    void onPunchResponse(const char* gid, int kind, const sp<Connection1>& socket, const char* address,
                         uint16_t port) override {
        punches.add({gid, kind, socket != nullptr, address, port});
    }
    Collector<std::string> server;
    Collector<PunchResult> punches;
};

void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

uint16_t get16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

void putText(Bytes& b, size_t at, const char* text) {
    memcpy(b.data() + at, text, strlen(text));
}

std::string textAt(const Bytes& b, size_t at, size_t size) {
    return std::string(reinterpret_cast<const char*>(b.data() + at),
                       strnlen(reinterpret_cast<const char*>(b.data() + at), size));
}

sockaddr_in address(const char* text, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

// A UDP socket on a loopback address of its own, standing for another host.
struct Host : UdpPeer {
    explicit Host(const char* text) {
        close(fd);
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = address(text, 0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        port = boundPort(fd);
    }
};

struct Rendezvous {
    const char* clientExt;
    uint16_t clientPort;
    const char* deviceExt;
    uint16_t devicePort;
    const char* deviceLocal;
    uint16_t localPort;
};

Bytes serverReply(const char* gid, const Rendezvous& r) {
    Bytes b(92, 0);
    put16(b, 0, PunchHelper::kServerReply);
    put16(b, 2, 88);
    putText(b, 4, gid);
    putText(b, 36, r.clientExt);
    putText(b, 52, r.deviceExt);
    putText(b, 68, r.deviceLocal);
    put16(b, 84, r.clientPort);
    put16(b, 86, r.devicePort);
    put16(b, 88, r.localPort);
    return b;
}

Bytes punchPacket() {
    Bytes b(76, 0);
    put16(b, 0, PunchHelper::kPunchPacket);
    put16(b, 2, 72);
    return b;
}

class PunchHelperTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        device = TunlDevice::Create("DEV-PUNCH-1");
        sp<BrinSvrInfo> info = new BrinSvrInfo;
        info->setParams("127.0.0.1", 1, relay.port);
        device->setBrinSvrInfo(true, info);
        owner = new Owner;
    }
    void TearDown() override {
        onScheduler([this] {
            if (helper != nullptr)
                helper->stop(0);
            helper.clear();
        });
        SchedulerTest::TearDown();
    }
    // Starts the helper and answers its server query with r; returns the client's port.
    uint16_t queryAnswered(Rendezvous r) {
        onScheduler([this] {
            helper = new PunchHelper(env, owner.get(), 7);
            EXPECT_EQ(helper->mayPunch(), -1) << "no server reply yet";
            EXPECT_EQ(helper->start(device, 0), 0);
        });
        sockaddr_in from{};
        Bytes query = relay.receive(5000, &from);
        EXPECT_EQ(query.size(), 36u);
        if (query.size() != 36u)
            return 0;
        EXPECT_EQ(get16(query, 0), 0x2010);
        EXPECT_EQ(get16(query, 2), 32);
        EXPECT_EQ(textAt(query, 4, 32), "DEV-PUNCH-1");
        r.clientPort = ntohs(from.sin_port);
        relay.sendTo(from, serverReply("DEV-PUNCH-1", r));
        EXPECT_EQ(owner->server.waitFor(1).at(0), "DEV-PUNCH-1:0");
        return r.clientPort;
    }

    UdpPeer relay;
    sp<TunlDevice> device;
    sp<Owner> owner;
    sp<PunchHelper> helper;
};

TEST_F(PunchHelperTest, PunchSucceedsOnlyWithThePacketOfTheNamedDevice) {
    Host camera("127.0.0.2");
    Host stranger("127.0.0.3");
    onScheduler([this] {
        helper = new PunchHelper(env, owner.get(), 7);
        ASSERT_EQ(helper->start(device, 0), 0);
    });
    sockaddr_in client{};
    ASSERT_EQ(relay.receive(5000, &client).size(), 36u);
    const Rendezvous r{"127.0.0.1", ntohs(client.sin_port), "127.0.0.2", camera.port, "192.168.7.5", 9000};
    // A truncated reply and a forged whole one from another host are not believed.
    const Bytes whole = serverReply("DEV-PUNCH-1", r);
    relay.sendTo(client, Bytes(whole.begin(), whole.begin() + 20));
    Rendezvous forged = r;
    forged.deviceExt = "127.0.0.3";
    forged.devicePort = stranger.port;
    stranger.sendTo(client, serverReply("DEV-PUNCH-1", forged));
    relay.sendTo(client, serverReply("DEV-PUNCH-1", r));
    EXPECT_EQ(owner->server.waitFor(1), std::vector<std::string>{"DEV-PUNCH-1:0"});

    uint8_t record[88];
    device->getRendezvousRecord(record);
    EXPECT_STREQ(reinterpret_cast<char*>(record + 48), "127.0.0.2") << "the relay server's reply is stored";
    onScheduler([this] {
        EXPECT_FALSE(helper->isInlan());
        EXPECT_EQ(helper->mayPunch(), 0);
        EXPECT_EQ(helper->punch(1, 0), 0);
    });

    // Mode 1 sends straight to the device first, then asks the relay server.
    sockaddr_in from{};
    Bytes direct = camera.receive(5000, &from);
    ASSERT_EQ(direct.size(), 76u);
    EXPECT_EQ(get16(direct, 0), 0x1008);
    EXPECT_EQ(textAt(direct, 4, 32), "DEV-PUNCH-1");
    EXPECT_EQ(textAt(direct, 40, 16), "127.0.0.2");
    EXPECT_EQ(get16(direct, 72), camera.port);
    Bytes request = relay.receive(5000);
    ASSERT_EQ(request.size(), 76u);
    EXPECT_EQ(get16(request, 0), 0x3001);
    EXPECT_EQ(textAt(request, 56, 16), "127.0.0.1");
    EXPECT_EQ(get16(request, 74), r.clientPort);

    // A third host's punch packet arrives first and is ignored; the device's own counts.
    stranger.sendTo(client, punchPacket());
    camera.sendTo(client, punchPacket());
    std::vector<PunchResult> got = owner->punches.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].gid, "DEV-PUNCH-1");
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_TRUE(got[0].socket);
    EXPECT_EQ(got[0].address, "127.0.0.2");
    EXPECT_EQ(got[0].port, camera.port);
    // A later packet changes nothing.
    camera.sendTo(client, punchPacket());
    drain();
    drain();
    EXPECT_EQ(owner->punches.items().size(), 1u);
}

TEST_F(PunchHelperTest, PunchRepliesTriggerPacketsAndKeepTheFirstAddress) {
    Host camera("127.0.0.2");
    const uint16_t clientPort = queryAnswered({"127.0.0.1", 0, "127.0.0.2", camera.port, "192.168.7.5", 9000});
    ASSERT_NE(clientPort, 0);
    onScheduler([this] { EXPECT_EQ(helper->punch(2, 0), 0); });
    ASSERT_EQ(relay.receive(5000).size(), 76u);
    const sockaddr_in client = address("127.0.0.1", clientPort);
    for (const char* at : {"127.0.0.2", "127.0.0.9"}) {
        Bytes reply(76, 0);
        put16(reply, 0, PunchHelper::kPunchReply);
        put16(reply, 2, 72);
        putText(reply, 56, at);
        put16(reply, 74, 4242);
        relay.sendTo(client, reply);
        Bytes packet = camera.receive(5000);
        ASSERT_EQ(packet.size(), 76u) << "each punch reply in mode 2 sends a packet to the device";
        EXPECT_EQ(packet, punchPacket());
    }
    // The device's packet comes from the address of the first reply.
    camera.sendTo(client, punchPacket());
    std::vector<PunchResult> got = owner->punches.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[0].address, "127.0.0.2");
}

TEST_F(PunchHelperTest, SameExternalAddressNeedsMoreThanSevenCharacters) {
    struct Case {
        const char* clientExt;
        const char* deviceExt;
        uint16_t localPort;
        bool inLan;
    } cases[] = {
        {"10.2.3.4", "10.2.3.4", 9000, true},
        {"1.2.3.4", "1.2.3.4", 9000, false},
        {"10.2.3.4", "10.2.3.5", 9000, false},
        {"10.2.3.4", "10.2.3.4", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clientExt) + " " + c.deviceExt + " " + std::to_string(c.localPort));
        owner = new Owner;
        ASSERT_NE(queryAnswered({c.clientExt, 0, c.deviceExt, 5000, "192.168.7.5", c.localPort}), 0);
        onScheduler([&] {
            bool same = !c.inLan;
            char local[32] = {};
            uint16_t port = 0;
            EXPECT_EQ(helper->sameExtIp(same, local, sizeof(local), port), 0);
            EXPECT_EQ(same, c.inLan);
            if (c.inLan) {
                EXPECT_STREQ(local, "192.168.7.5");
                EXPECT_EQ(port, c.localPort);
            }
            helper->stop(0);
        });
    }
}

} // namespace
