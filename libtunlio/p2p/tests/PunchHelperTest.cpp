// Hole punching against a scripted relay server and device on loopback addresses: the server
// query, the punch request, and which datagrams the helper believes.
#include "PunchTestSupport.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/PreConnectHelper.h"
#include "vantor/PunchHelper.h"

#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/wait.h>

#include <sstream>

using namespace vantor;
using namespace discovery_test;

namespace {

// A copy of one onPunchResponse call, with its own strings, so the test thread can read it after
// the callback has returned.
struct PunchResult {
    std::string gid;
    int kind;
    bool socket;
    std::string address;
    uint16_t port;
};

// Takes the place of the real pre-connect helper: both callbacks only record what the punch helper
// reports, so no task moves on and the punch helper is tested alone. The callbacks fill the
// collectors and the test thread waits on them.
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

// The punch helper is created, called and released on the scheduler thread, while the test thread
// plays the relay server and the other hosts through blocking sockets.
class PunchHelperTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        device = TunlDevice::Create("DEV-PUNCH-1");
        sp<BrinSvrInfo> info = new BrinSvrInfo;
        // The last argument is the UDP port that the server query goes to, here that of the
        // scripted relay.
        info->setParams("127.0.0.1", 1, relay.port);
        device->setBrinSvrInfo(true, info);
        owner = new Owner;
    }
    // The helper is stopped and released on its own thread, which must happen before the base
    // class takes the scheduler down. A test that never made a helper passes through the null
    // check.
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
        // The query goes out from start, so the relay can only answer afterwards; until that
        // answer is handled, mayPunch stays at -1.
        onScheduler([this] {
            helper = new PunchHelper(env, owner.get(), 7);
            EXPECT_EQ(helper->mayPunch(), -1) << "no server reply yet";
            EXPECT_EQ(helper->start(device, 0), 0);
        });
        sockaddr_in from{};
        Bytes query = relay.receive(5000, &from);
        // The query is a 2-byte type, a 2-byte length of 32 and the 32-byte device name: 4 + 32 =
        // 36.
        EXPECT_EQ(query.size(), 36u);
        if (query.size() != 36u)
            return 0;
        EXPECT_EQ(get16(query, 0), 0x2010);
        EXPECT_EQ(get16(query, 2), 32);
        EXPECT_EQ(textAt(query, 4, 32), "DEV-PUNCH-1");
        // The port the caller gave is replaced by the source port of the query, as a server would
        // see it, so callers can pass 0.
        r.clientPort = ntohs(from.sin_port);
        relay.sendTo(from, serverReply("DEV-PUNCH-1", r));
        // Waiting for the result here means the reply has been handled when this returns, and the
        // caller may punch at once.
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
    // Started by hand rather than through queryAnswered, because the false replies have to reach
    // the client before the right one.
    onScheduler([this] {
        helper = new PunchHelper(env, owner.get(), 7);
        ASSERT_EQ(helper->start(device, 0), 0);
    });
    sockaddr_in client{};
    ASSERT_EQ(relay.receive(5000, &client).size(), 36u);
    const Rendezvous r{"127.0.0.1", ntohs(client.sin_port), "127.0.0.2", camera.port, "192.168.7.5", 9000};
    // A truncated reply and a forged whole one from another host are not believed.
    const Bytes whole = serverReply("DEV-PUNCH-1", r);
    // Only the first 20 bytes of a proper reply, from the right host.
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
    // Layout of the 76 bytes as checked here: header up to 4, device name at 4, device address at
    // 40, client address at 56, device port at 72 and client port at 74.
    ASSERT_EQ(direct.size(), 76u);
    EXPECT_EQ(get16(direct, 0), 0x1008);
    EXPECT_EQ(textAt(direct, 4, 32), "DEV-PUNCH-1");
    EXPECT_EQ(textAt(direct, 40, 16), "127.0.0.2");
    EXPECT_EQ(get16(direct, 72), camera.port);
    Bytes request = relay.receive(5000);
    ASSERT_EQ(request.size(), 76u);
    EXPECT_EQ(get16(request, 0), 0x3001);
    // The request carries the client's outside address and port, which tell the device where to
    // send its own packet.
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
    // The first accepted packet settles the punch, so the owner hears of it once.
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
        // The length field counts what follows the 4-byte header: 76 - 4 = 72.
        put16(reply, 2, 72);
        putText(reply, 56, at);
        // This port is not the camera's, yet the packets below reach the camera, so they go to the
        // port from the server reply.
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
    // Kind 1 is the device's own packet and kind 2 a punch reply alone; the packet decides even
    // though two replies came before it.
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[0].address, "127.0.0.2");
}

TEST_F(PunchHelperTest, EmptyDatagramsFromAnyHostAreNothing) {
    Host camera("127.0.0.2");
    Host stranger("127.0.0.3");
    const uint16_t clientPort = queryAnswered({"127.0.0.1", 0, "127.0.0.2", camera.port, "192.168.7.5", 9000});
    ASSERT_NE(clientPort, 0);
    const sockaddr_in client = address("127.0.0.1", clientPort);
    onScheduler([this] { EXPECT_EQ(helper->punch(2, 0), 0); });
    ASSERT_EQ(relay.receive(5000).size(), 76u);
    // Reading an empty UDP datagram returns 0 bytes, which on a stream socket would mean the end
    // of the connection. Here it must neither close the socket nor count as a packet, whether it
    // comes from a stranger or from the device.
    stranger.sendTo(client, Bytes());
    camera.sendTo(client, Bytes());
    drain();
    camera.sendTo(client, punchPacket());
    const std::vector<PunchResult> got = owner->punches.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 1) << "the punch socket stayed open";
    EXPECT_TRUE(got[0].socket);
    EXPECT_EQ(got[0].port, camera.port);
}

TEST_F(PunchHelperTest, BehindTheSameAddressTheDeviceIsAlsoAskedToSendToTheLocalAddress) {
    sp<FakeNetEnvironment> net = new FakeNetEnvironment;
    // A fixed local address makes the first request predictable on whatever machine runs the test.
    net->localIP = "192.168.7.20";
    onScheduler([&] {
        helper = new PunchHelper(env, owner.get(), 7, net);
        ASSERT_EQ(helper->start(device, 0), 0);
    });
    sockaddr_in client{};
    ASSERT_EQ(relay.receive(5000, &client).size(), 36u);
    // Both sides share 10.2.3.4. The client's outside port is given as 4000 rather than its real
    // one, so the two requests can be told apart by port as well.
    relay.sendTo(client, serverReply("DEV-PUNCH-1", {"10.2.3.4", 4000, "10.2.3.4", 5000, "192.168.7.5", 9000}));
    ASSERT_EQ(owner->server.waitFor(1).size(), 1u);
    onScheduler([this] { EXPECT_EQ(helper->punch(2, 0), 0); });
    // One punch call sends two requests, the one for the local address first; the order of these
    // two reads depends on that.
    const Bytes local = relay.receive(5000);
    const Bytes external = relay.receive(5000);
    ASSERT_EQ(local.size(), 76u);
    ASSERT_EQ(external.size(), 76u);
    EXPECT_EQ(textAt(local, 56, 16), "192.168.7.20") << "the local address of the network environment";
    // Inside the local network no translation takes place, so the port is the socket's own and not
    // the 4000 the server reported.
    EXPECT_EQ(get16(local, 74), ntohs(client.sin_port));
    EXPECT_EQ(textAt(external, 56, 16), "10.2.3.4");
    EXPECT_EQ(get16(external, 74), 4000);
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
        // The former owner already holds a server result, which would satisfy the wait in
        // queryAnswered before this case's reply was handled.
        owner = new Owner;
        ASSERT_NE(queryAnswered({c.clientExt, 0, c.deviceExt, 5000, "192.168.7.5", c.localPort}), 0);
        onScheduler([&] {
            // Starts as the wrong answer, so the check fails if sameExtIp returns 0 without
            // setting it.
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

// Two private networks, each behind its own address-translating router, both routers on a middle
// network that also holds the relay server. The client sits in one private network, the device in
// the other; the test plays the relay server and the device. Like home routers, the translators drop
// whatever comes in from outside unasked.
class NatLab {
public:
    // The process number keeps labs of processes running at the same time apart: process 1234567
    // gives the tag 34567 and the client namespace vpc34567.
    NatLab() : mTag(std::to_string(getpid() % 100000)) {}
    // Also clears up after a build that failed half-way: deleting a namespace that was not created
    // fails, and that failure is ignored.
    ~NatLab() {
        for (const char* ns : {"s", "ra", "rb", "c", "d"})
            run("ip netns del " + name(ns) + " 2>/dev/null");
    }
    std::string name(const std::string& ns) const { return "vp" + ns + mTag; }
    // Empty when the lab stands; otherwise why not.
    std::string build() {
        for (const char* ns : {"s", "ra", "rb", "c", "d"})
            if (!run("ip netns add " + name(ns)))
                return "cannot create network namespaces (ip netns add failed)";
        const char* steps[] = {
            "ip link add s1 netns {S} type veth peer name out netns {RA}",
            "ip link add s2 netns {S} type veth peer name out netns {RB}",
            "ip link add in netns {RA} type veth peer name c0 netns {C}",
            "ip link add in netns {RB} type veth peer name d0 netns {D}",
            "ip -n {S} addr add 10.77.1.1/24 dev s1",
            "ip -n {S} addr add 10.77.2.1/24 dev s2",
            "ip -n {RA} addr add 10.77.1.2/24 dev out",
            "ip -n {RA} addr add 192.168.10.1/24 dev in",
            "ip -n {RB} addr add 10.77.2.2/24 dev out",
            "ip -n {RB} addr add 192.168.20.1/24 dev in",
            "ip -n {C} addr add 192.168.10.2/24 dev c0",
            "ip -n {D} addr add 192.168.20.2/24 dev d0",
            "ip -n {S} link set s1 up",
            "ip -n {S} link set s2 up",
            "ip -n {S} link set lo up",
            "ip -n {RA} link set out up",
            "ip -n {RA} link set in up",
            "ip -n {RB} link set out up",
            "ip -n {RB} link set in up",
            "ip -n {C} link set c0 up",
            "ip -n {C} link set lo up",
            "ip -n {D} link set d0 up",
            "ip -n {D} link set lo up",
            "ip netns exec {S} sysctl -qw net.ipv4.ip_forward=1",
            "ip netns exec {RA} sysctl -qw net.ipv4.ip_forward=1",
            "ip netns exec {RB} sysctl -qw net.ipv4.ip_forward=1",
            "ip -n {RA} route add default via 10.77.1.1",
            "ip -n {RB} route add default via 10.77.2.1",
            "ip -n {C} route add default via 192.168.10.1",
            "ip -n {D} route add default via 192.168.20.1",
        };
        for (const char* step : steps)
            if (!run(expand(step)))
                return std::string("network set-up failed: ") + expand(step);
        for (const char* r : {"{RA}", "{RB}"}) {
            // Masquerading gives packets leaving through out the router's outer address. The
            // second table drops packets that come in through out and belong to no known
            // connection; it does so before routing, so packets addressed to the router itself are
            // covered too.
            const std::string nft =
                "ip netns exec " + expand(r) +
                " sh -c \"nft add table ip nat && nft add chain ip nat post '{ type nat hook "
                "postrouting priority 100; }' && nft add rule ip nat post oifname out masquerade && nft add table ip "
                "filter && nft add chain ip filter pre '{ type filter hook prerouting priority 0; }' "
                "&& nft add rule ip filter pre iifname out ct state new drop\"";
            if (!run(nft))
                return "nftables masquerade unavailable (install the nftables package)";
        }
        return "";
    }
    // Moves the calling thread into a namespace; threads it starts afterwards stay there.
    bool enter(const std::string& ns) {
        // Namespaces made by ip netns add appear as files under /run/netns, and setns takes such a
        // file's descriptor. The thread stays in the namespace after the descriptor is closed.
        const int fd = open(("/run/netns/" + name(ns)).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        return ok;
    }

private:
    static bool run(const std::string& command) { return system(command.c_str()) == 0; }
    // "{RA}" and the like become the namespace names of this lab.
    std::string expand(std::string text) const {
        for (const char* ns : {"RA", "RB", "S", "C", "D"}) {
            std::string lower = ns;
            for (char& ch : lower)
                ch = char(tolower(ch));
            const std::string key = std::string("{") + ns + "}";
            // Replaces each occurrence of the key. The loop ends because the inserted name has no
            // braces: {RA} becomes, for example, vpra34567.
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), name(lower));
        }
        return text;
    }
    std::string mTag;
};

// Keeps the punched socket itself, where the base class records only whether there was one, so
// that data can be sent through the hole afterwards.
class PunchOwner : public Owner {
public:
    void onPunchResponse(const char* gid, int kind, const sp<Connection1>& s, const char* address,
                         uint16_t port) override {
        // Stored before the base class records the result: once the test thread has seen the
        // result, the socket is already in place.
        socket = s;
        Owner::onPunchResponse(gid, kind, s, address, port);
    }
    sp<Connection1> socket;
};

// Returns an empty string on success, a text starting with SKIP when the lab cannot be set up, and
// otherwise what went wrong. Lesser problems are collected so the run can go on; those that leave
// nothing to continue with return at once.
std::string punchThroughNat() {
    NatLab lab;
    std::string why = lab.build();
    if (!why.empty())
        return "SKIP: " + why;
    std::ostringstream problems;
    // A socket belongs to the namespace its thread was in when it was created and stays there when
    // the thread moves on. So one thread can hold the server's and the device's sockets and still
    // end up in the client's namespace.
    if (!lab.enter("s"))
        return "SKIP: cannot enter the server namespace";
    Host relay("10.77.1.1");
    if (!lab.enter("d"))
        return "SKIP: cannot enter the device namespace";
    Host camera("192.168.20.2");
    // The client's namespace has to come last, because the scheduler thread started below inherits
    // it and the punch helper's sockets are opened there.
    if (!lab.enter("c"))
        return "SKIP: cannot enter the client namespace";

    ReceivingInterfaceAddr = htonl(INADDR_ANY); // the loopback tests bind to 127.0.0.1
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    env->start();
    sp<SchedulerThread> thread = new SchedulerThread(env);
    thread->start();
    auto onScheduler = [&](std::function<void()> fn) { vantor_test::runOnScheduler(*env, std::move(fn), 60); };
    sp<PunchOwner> owner = new PunchOwner;
    sp<TunlDevice> device = TunlDevice::Create("NAT-CAM-1");
    sp<BrinSvrInfo> info = new BrinSvrInfo;
    info->setParams("10.77.1.1", 1, relay.port);
    device->setBrinSvrInfo(true, info);
    sp<PunchHelper> helper;
    onScheduler([&] {
        helper = new PunchHelper(env, owner.get(), 9);
        helper->start(device, 0);
    });

    // The device registers with the server; the server sees both sides from outside.
    camera.sendTo(address("10.77.1.1", relay.port), Bytes(36, 0));
    sockaddr_in deviceOutside{}, clientOutside{};
    // The device's registration and the client's query may arrive in either order, so the two are
    // sorted out by type afterwards.
    Bytes first = relay.receive(5000, &deviceOutside);
    Bytes second = relay.receive(5000, &clientOutside);
    if (first.size() != 36 || second.size() != 36)
        return "the server did not hear both sides";
    // Type 0x2010 marks the client's query; the registration is all zeros. If the query came
    // first, the two addresses were stored the wrong way round.
    if (get16(first, 0) == 0x2010)
        std::swap(deviceOutside, clientOutside);
    char seenClient[16] = {}, seenDevice[16] = {};
    inet_ntop(AF_INET, &clientOutside.sin_addr, seenClient, sizeof(seenClient));
    inet_ntop(AF_INET, &deviceOutside.sin_addr, seenDevice, sizeof(seenDevice));
    if (std::string(seenClient) != "10.77.1.2" || std::string(seenDevice) != "10.77.2.2")
        problems << "not translated: client seen as " << seenClient << ", device as " << seenDevice << "; ";
    const Rendezvous r{seenClient,     ntohs(clientOutside.sin_port),
                       seenDevice,     ntohs(deviceOutside.sin_port),
                       "192.168.20.2", camera.port};
    relay.sendTo(clientOutside, serverReply("NAT-CAM-1", r));
    if (owner->server.waitFor(1) != std::vector<std::string>{"NAT-CAM-1:0"})
        problems << "no server result; ";
    onScheduler([&] {
        if (helper->mayPunch() != 0 || helper->isInlan())
            problems << "punching not allowed; ";
        // In mode 1 the client first sends straight to the device's outside address. The device's
        // router drops that packet as unasked, but on its way out it made the client's router
        // expect traffic from there.
        helper->punch(1, 0);
    });
    // The server relays the punch request to the device, which sends towards the client's outside.
    Bytes request = relay.receive(5000);
    if (request.size() != 76 || get16(request, 0) != 0x3001)
        return problems.str() + "no punch request";
    // The device sends from the socket it registered with, to the address named in the request.
    // This also opens its own router for the client.
    camera.sendTo(address(textAt(request, 56, 16).c_str(), get16(request, 74)), punchPacket());
    std::vector<PunchResult> got = owner->punches.waitFor(1);
    // The packet has to appear to come from the same outside port the server saw, since the
    // client's router lets in only what matches its own outgoing packet.
    if (got.size() != 1 || got[0].kind != 1 || got[0].address != "10.77.2.2" ||
        got[0].port != ntohs(deviceOutside.sin_port))
        return problems.str() + "the device's punch packet did not come through";
    // The hole carries data both ways.
    onScheduler([&] {
        helper->disableBgHandling();
        // The terminating zero is sent too, so 13 bytes are expected at the device.
        const char hello[] = "hello device";
        owner->socket->writeData("10.77.2.2", got[0].port, hello, sizeof(hello), 0);
    });
    if (camera.receive(5000).size() != sizeof("hello device"))
        problems << "the client's datagram did not reach the device; ";
    // The helper is stopped while its scheduler thread still runs, then the thread, and the
    // environment last.
    onScheduler([&] { helper->stop(0); });
    thread->stop(true);
    env->stop();
    return problems.str();
}

TEST(PunchThroughNat, DevicePacketCrossesTwoAddressTranslators) {
    // Run in a child because the function moves its thread into other namespaces and changes
    // ReceivingInterfaceAddr, neither of which may carry over to other tests.
    const std::string result = resultOfChild(punchThroughNat);
    // Searching backwards from position 0 can only match at the start, so a failure text that
    // merely contains SKIP further on is not taken for a skip.
    if (result.rfind("SKIP", 0) == 0) {
        std::printf("SKIPPED: hole punching through NAT: %s\n", result.c_str());
        GTEST_SKIP() << result;
    }
    EXPECT_EQ(result, "");
}

} // namespace
