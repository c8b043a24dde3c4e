/*
 * Runs the client against a fake rendezvous server with two addresses and follows it from the
 * server list through probing and registration to the device queries. Each test scripts the server
 * first, then starts the client and waits for its state or for a count of received messages. Tests
 * with several cases stop the client and build a new server after each, so that counts and
 * registered ids start afresh. The last test plays a stranger who claims to be the server.
 */
#include "FakeRendezvous.h"
#include "NatClient.h"
#include "NatTestSupport.h"
#include "P2pSocket.h"
#include "WireBytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

struct Rendezvous : ::testing::Test {
    std::unique_ptr<FakeRendezvous> server = std::make_unique<FakeRendezvous>();

    void SetUp() override { UseLoopbackOnly(); }
    void TearDown() override {
        NatClient_Stop();
        // The override is process-wide, and the NAT test changes it, so it is put back for the
        // tests that follow.
        Sock_SetLocalAddressOverride("");
    }
    // Without an id the client derives one itself. Only the test with the stranger fixes the local
    // port, because it has to know where to send.
    void start(const char* ownId = nullptr, int localPort = 0) {
        ASSERT_EQ(1, NatClient_Start(server->ip(0), server->port(0), ownId, localPort, nullptr));
    }
    // Accepts exactly 32 lower-case hex digits; capitals fail.
    static bool isMd5Text(const std::string& id) {
        return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
    }
};

// Lets the system pick a port and releases it again. Nothing listens there afterwards, so it
// serves both as a port for the client to bind and as a server that does not answer.
int freeUdpPort() {
    int s = Sock_BindUdpOn("127.0.0.1", 0);
    const int port = Sock_LocalPort(s);
    Sock_Close(&s);
    return port;
}

} // namespace

TEST_F(Rendezvous, ListsProbesAndRegistersUnderTheDerivedId) {
    for (bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered list" : "plain list");
        FakeRendezvous::Script script;
        script.encipherList = enciphered;
        // A line without a port is skipped.
        script.serverList = std::string("127.0.0.1:") + std::to_string(server->port(0)) +
                            "\n10.9.9.9\n127.0.0.2:" + std::to_string(server->port(1));
        server->setScript(script);
        start();
        ASSERT_TRUE(WaitUntil([] { return NatClient_IsReady() == 1; }));
        EXPECT_GE(server->received(5001), 1);
        // Two usable lines are left in the list, and each of them is probed at least once.
        EXPECT_GE(server->received(1000), 2);
        const auto ids = server->registeredIds();
        ASSERT_EQ(1u, ids.size());
        EXPECT_TRUE(isMd5Text(ids[0])) << ids[0];
        char address[32];
        ASSERT_EQ(0, NatClient_GetServerAddress(address, sizeof address));
        const std::string inUse = address;
        // Either address may win, because the server that answers first is taken.
        EXPECT_TRUE(inUse == "127.0.0.1:" + std::to_string(server->port(0)) ||
                    inUse == "127.0.0.2:" + std::to_string(server->port(1)))
            << inUse;
        // The client stops before its server is destroyed. The new server knows no ids, which the
        // check for exactly one id in the next round relies on.
        NatClient_Stop();
        server = std::make_unique<FakeRendezvous>();
    }
}

TEST_F(Rendezvous, TheFirstServerToAnswerBecomesTheServerInUse) {
    FakeRendezvous::Script script;
    script.silentProbe[0] = true;
    server->setScript(script);
    start("device-7");
    ASSERT_TRUE(WaitUntil([] { return NatClient_IsReady() == 1; }));
    char address[32];
    ASSERT_EQ(0, NatClient_GetServerAddress(address, sizeof address));
    EXPECT_EQ("127.0.0.2:" + std::to_string(server->port(1)), std::string(address));
    EXPECT_TRUE(server->isRegistered("device-7"));
}

TEST_F(Rendezvous, DetectsTheNatType) {
    // A reported address equal to our own gives 1, and two different reported ports give 5.
    // Otherwise the lowest test answer that arrives decides: 0 gives 2, 1 gives 3, 2 gives 4, and
    // none gives -1. The symmetric row offers all three answers and still yields 5, so the ports
    // are compared first.
    const struct {
        const char* name;
        const char* reportedIp;
        int reportedPorts[2];
        std::set<int> answers;
        int natType;
    } cases[] = {
        {"public address is our own", "127.0.0.5", {0, 0}, {}, 1},
        {"full cone", "203.0.113.9", {40000, 40000}, {0, 1, 2}, 2},
        {"restricted cone", "203.0.113.9", {40000, 40000}, {1, 2}, 3},
        {"port-restricted cone", "203.0.113.9", {40000, 40000}, {2}, 4},
        {"symmetric", "203.0.113.9", {40000, 40001}, {0, 1, 2}, 5},
        {"nothing comes back", "203.0.113.9", {40000, 40000}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sock_SetLocalAddressOverride("127.0.0.5");
        FakeRendezvous::Script script;
        script.reportedIp[0] = script.reportedIp[1] = c.reportedIp;
        script.reportedPort[0] = c.reportedPorts[0];
        script.reportedPort[1] = c.reportedPorts[1];
        script.natTestAnswers = c.answers;
        server->setScript(script);
        start();
        // Zero means not determined yet; -1 is a finished result too and ends the wait.
        ASSERT_TRUE(WaitUntil([] { return NatClient_GetNatType() != 0; }));
        EXPECT_EQ(c.natType, NatClient_GetNatType());
        // Symmetric needs no test datagram at all.
        if (c.natType == 5 || c.natType == 1) {
            EXPECT_EQ(0, server->received(1018));
        }
        NatClient_Stop();
        server = std::make_unique<FakeRendezvous>();
    }
}

TEST_F(Rendezvous, KeyRegistration) {
    // The state is 1 once the key is accepted and -2 when it is refused. An answer that is too old
    // counts for neither, so the state stays at 0.
    const struct {
        const char* name;
        bool refuse;
        int age;
        int ready;
    } cases[] = {
        {"accepted", false, 0, 1},
        {"refused", true, 0, -2},
        {"answer 11 s old", false, 11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRendezvous::Script script;
        script.refuseKey = c.refuse;
        script.keyAnswerAge = c.age;
        server->setScript(script);
        start("device-k");
        NatClient_SetAccessKey("open sesame");
        if (c.ready != 0) {
            ASSERT_TRUE(WaitUntil([&] { return NatClient_IsReady() == c.ready; }));
        } else {
            // Zero is also the state at the start, so waiting for it would prove nothing. Three
            // key messages show that the client kept asking after the stale answers.
            ASSERT_TRUE(WaitUntil([&] { return server->received(1012) >= 3; }));
            EXPECT_EQ(0, NatClient_IsReady());
        }
        EXPECT_EQ("open sesame", server->lastKey());
        NatClient_Stop();
        server = std::make_unique<FakeRendezvous>();
    }
}

// A key set after the client has registered without one is registered at once, not after the
// server's interval (30 s here).
TEST_F(Rendezvous, KeySetAfterRegisteringIsRegisteredAtOnce) {
    start("device-late");
    ASSERT_TRUE(WaitUntil([] { return NatClient_IsReady() == 1; }));
    EXPECT_EQ("", server->lastKey());
    NatClient_SetAccessKey("open sesame");
    // The limit of 10 s is well below the 30 s interval, so a client that waited for its next
    // regular registration would fail here.
    ASSERT_TRUE(WaitUntil([&] { return server->lastKey() == "open sesame"; }, 10)) << server->lastKey();
    EXPECT_TRUE(WaitUntil([] { return NatClient_IsReady() == 1; }));
}

TEST_F(Rendezvous, QueriesDevices) {
    FakeRendezvous::Device online;
    online.address = "192.0.2.44:8000";
    online.payload = "abc";
    server->addDevice("dev-online", online);
    FakeRendezvous::Device offline;
    offline.online = false;
    server->addDevice("dev-offline", offline);
    start("device-q");
    ASSERT_TRUE(WaitUntil([] { return NatClient_IsReady() == 1; }));

    char data[16] = {};
    char address[64] = {};
    EXPECT_EQ(1, NatClient_QueryDevice("dev-online", 2, nullptr, data, sizeof data, address, sizeof address));
    EXPECT_STREQ("abc", data);
    EXPECT_STREQ("192.0.2.44", address);
    // A payload longer than the buffer is not copied.
    char tiny[2] = {'x', 'x'};
    // The payload "abc" does not fit in two bytes, so the buffer keeps its old content, yet the
    // device is still reported as online.
    EXPECT_EQ(1, NatClient_QueryDevice("dev-online", 2, nullptr, tiny, sizeof tiny, address, sizeof address));
    EXPECT_EQ('x', tiny[0]);
    // An offline device and an unknown one both give 0, so the caller cannot tell them apart.
    EXPECT_EQ(0, NatClient_QueryDevice("dev-offline", 2, nullptr, data, sizeof data, address, sizeof address));
    EXPECT_EQ(0, NatClient_QueryDevice("never-heard-of", 2, nullptr, data, sizeof data, address, sizeof address));
    // The flag means "keep going": a pointer to zero ends the query with -1, while a null pointer
    // means that there is no flag to watch.
    const int stop = 0;
    // The direct query has results of its own: -2 when no server answers, the payload length when
    // the device is online (3 for "abc"), and -1 when it is offline.
    EXPECT_EQ(-2, NatClient_QueryDeviceAt("127.0.0.1", freeUdpPort(), 0, "dev-online", data, sizeof data, address));
    EXPECT_EQ(-1, NatClient_QueryDevice("dev-online", 2, &stop, data, sizeof data, address, sizeof address));
    EXPECT_EQ(3, NatClient_QueryDeviceAt(server->ip(0), server->port(0), 2, "dev-online", data, sizeof data, address));
    EXPECT_EQ(-1,
              NatClient_QueryDeviceAt(server->ip(0), server->port(0), 2, "dev-offline", data, sizeof data, address));
}

TEST_F(Rendezvous, SpoofedServerMessagesAreIgnored) {
    FakeRendezvous::Script script;
    // The real server never confirms the registration, so the client could become ready only by
    // believing the stranger.
    script.silentRegistration = true;
    server->setScript(script);
    const int port = freeUdpPort();
    start("device-s", port);
    // From its first registration message on, the client is waiting for just the kind of answer
    // that the stranger is about to send.
    ASSERT_TRUE(WaitUntil([&] { return server->received(1021) >= 1; }));

    // A stranger claims to be the server: registration answers, a new own id and a link request.
    int stranger = Sock_BindUdpOn("127.0.0.1", 0);
    const sockaddr_in client = Sock_Address("127.0.0.1", port);
    // The three messages share a little-endian start of 0x2012 and a type: 1003 answers a
    // registration, 1007 assigns an id at offset 4, and 1004 asks for a link with the id at offset
    // 8. The copies of nine bytes include the NUL.
    uint8_t answer[8] = {};
    PutLe16(answer, 0x2012);
    PutLe16(answer + 2, 1003);
    PutLe32(answer + 4, 30);
    uint8_t ownId[16] = {};
    PutLe16(ownId, 0x2012);
    PutLe16(ownId + 2, 1007);
    memcpy(ownId + 4, "hijacked", 9);
    uint8_t request[464] = {};
    PutLe16(request, 0x2012);
    PutLe16(request + 2, 1004);
    PutLe32(request + 4, 77);
    memcpy(request + 8, "intruder", 9);
    for (int i = 0; i < 3; ++i) {
        Sock_SendDatagram(stranger, answer, sizeof answer, &client);
        Sock_SendDatagram(stranger, ownId, sizeof ownId, &client);
        Sock_SendDatagram(stranger, request, sizeof request, &client);
    }
    // Two more registration messages after the forged ones show that the client has kept running
    // and is still trying, so the checks below do not come too early.
    const int before = server->received(1021);
    ASSERT_TRUE(WaitUntil([&] { return server->received(1021) >= before + 2; }));
    EXPECT_EQ(0, NatClient_IsReady());
    EXPECT_FALSE(server->isRegistered("hijacked"));
    // No request names the client's id, so it did not respond to the forged link request either.
    EXPECT_EQ(0, server->requestsNaming("device-s"));
    Sock_Close(&stranger);
}
