/*
 * Brings up links between the client and a peer by way of a local rendezvous server and relay, and
 * watches how they open, end and resist strangers. Most tests run a real device peer in a child
 * process: startBoth registers both ends, connect opens the link, and the link events and
 * NatClient_GetLinkInfo show the outcome. The last test uses a scripted peer instead, so that it
 * can decide when punches are answered. The client's state is process-wide, so it is stopped after
 * each test.
 */
#include "FakeRelay.h"
#include "FakeRendezvous.h"
#include "NatClient.h"
#include "NatTestSupport.h"
#include "P2pSocket.h"
#include "ScriptedPeer.h"
#include "WireBytes.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

struct PeerLinks : ::testing::Test {
    // Held by pointer so that the last test can put a fresh server in place for each case.
    std::unique_ptr<FakeRendezvous> server = std::make_unique<FakeRendezvous>();
    FakeRelay relay;
    std::unique_ptr<DevicePeerProcess> device;

    void SetUp() override {
        UseLoopbackOnly();
        LinkEvents::Clear();
    }
    void TearDown() override {
        device.reset();
        NatClient_Stop();
    }
    // The script is set before either end starts, so the relay's address is known to the server
    // from the first request. Hiding the peer addresses leaves the relay as the only way through.
    void startBoth(int deviceVersion = 40, bool hidePeers = false) {
        FakeRendezvous::Script script;
        script.relayIp = relay.ip();
        script.relayPort = relay.port();
        script.hidePeerAddresses = hidePeers;
        server->setScript(script);
        device = std::make_unique<DevicePeerProcess>(server->ip(0), server->port(0), "device-1", deviceVersion);
        const PeerCallbacks callbacks = LinkEvents::Callbacks();
        ASSERT_EQ(1, NatClient_Start(server->ip(0), server->port(0), nullptr, 0, &callbacks));
        NatClient_SetRetryLimit(5);
        ASSERT_TRUE(WaitUntil([&] { return NatClient_IsReady() == 1 && server->isRegistered("device-1"); }));
    }
    int connect() {
        const int slot = NatClient_Connect("device-1", 1);
        // A helper that returns a value cannot use ASSERT, so the tests check the slot again to
        // stop on failure.
        EXPECT_GT(slot, 0);
        return slot;
    }
};

} // namespace

TEST_F(PeerLinks, PunchedLinkComesUpAndEndsWhenThePeerIsLost) {
    startBoth();
    const int slot = connect();
    ASSERT_GT(slot, 0);
    PeerLinkInfo info{};
    ASSERT_EQ(1, NatClient_GetLinkInfo(slot, &info));
    // Route 0 is the direct path and 1, in the next test, the relay; the relay's request count of
    // zero confirms it.
    EXPECT_EQ(0, info.route);
    EXPECT_STREQ("127.0.0.1", info.peerIp);
    EXPECT_EQ(0, relay.requests());
    // The callback is awaited, as it need not have run by the time Connect returns.
    ASSERT_TRUE(WaitUntil([&] { return LinkEvents::Has(slot, 0); }));
    EXPECT_EQ(1, NatClient_ActiveLinks());
    // The link runs on a reliable stream: its liveness probes notice the lost peer.
    device->Kill();
    ASSERT_TRUE(WaitUntil([&] { return LinkEvents::Has(slot, kLinkLost); }));
    // Once the link is lost the slot no longer reports one.
    EXPECT_EQ(0, NatClient_GetLinkInfo(slot, &info));
}

TEST_F(PeerLinks, WithoutADirectPathTheLinkGoesThroughTheRelay) {
    startBoth(40, true);
    const int slot = connect();
    ASSERT_GT(slot, 0);
    PeerLinkInfo info{};
    ASSERT_EQ(1, NatClient_GetLinkInfo(slot, &info));
    EXPECT_EQ(1, info.route);
    // On the relayed route the peer's address is the relay's, not the device's.
    EXPECT_STREQ(relay.ip(), info.peerIp);
    EXPECT_EQ(relay.port(), info.peerPort);
    EXPECT_GE(relay.requests(), 2);
    EXPECT_GT(relay.forwarded(), 0);
}

TEST_F(PeerLinks, AnOldPeerLinkEndsAfterUnansweredKeepalivesAndIgnoresStrangers) {
    startBoth(30);
    const int slot = connect();
    ASSERT_GT(slot, 0);
    PeerLinkInfo before{};
    ASSERT_EQ(1, NatClient_GetLinkInfo(slot, &before));

    // A stranger sends a keepalive and a close to the client's link socket.
    int stranger = Sock_BindUdpOn("127.0.0.1", 0);
    sockaddr_in target{};
    // The client was started without an id of its own, so its derived id is the one registered
    // besides device-1. The source of its request gives the address to aim at.
    for (const auto& id : server->registeredIds())
        if (id != "device-1")
            target = server->requestSource(id);
    // The port stays zero if no such id was found, and the datagrams below would then go nowhere.
    ASSERT_NE(0, target.sin_port);
    uint8_t keepalive[24] = {};
    PutLe16(keepalive, 0x2012);
    PutLe16(keepalive + 2, 2002);
    PutLe32(keepalive + 8, 40);
    PutLe32(keepalive + 12, 1);
    uint8_t closing[24] = {};
    PutLe16(closing, 0x2012);
    PutLe16(closing + 2, 2004);
    Sock_SendDatagram(stranger, keepalive, sizeof keepalive, &target);
    Sock_SendDatagram(stranger, closing, sizeof closing, &target);
    // Had the stranger taken the link over, the client's keepalives would come to it.
    char buffer[64];
    // Zero means the wait ran out with nothing received.
    EXPECT_EQ(0, Sock_ReceiveFrom(stranger, buffer, sizeof buffer, nullptr, 1000000));
    PeerLinkInfo after{};
    ASSERT_EQ(1, NatClient_GetLinkInfo(slot, &after));
    // The port is unchanged, so the foreign keepalive did not redirect the link, and the missing
    // event shows that the foreign close did not end it.
    EXPECT_EQ(before.peerPort, after.peerPort);
    EXPECT_FALSE(LinkEvents::Has(slot, kLinkClosedByPeer));
    Sock_Close(&stranger);

    device->Kill();
    ASSERT_TRUE(WaitUntil([&] { return LinkEvents::Has(slot, kLinkLost); }));
}

TEST_F(PeerLinks, ARequestForAnUnknownPeerIsRefused) {
    startBoth();
    // Slot 0 means that no link was made. The refusal is checked without a wait, so it has to be
    // reported before Connect returns.
    EXPECT_EQ(0, NatClient_Connect("nobody", 1));
    EXPECT_TRUE(LinkEvents::Has(0, kLinkRefused));
}

TEST_F(PeerLinks, AClosedSlotIsFreeForTheNextLink) {
    startBoth(30);
    const int slot = connect();
    ASSERT_GT(slot, 0);
    NatClient_CloseLink(slot);
    // A valid slot without a link gives 0, a number outside the range, such as 0 or 101, gives -1.
    // The info pointer may be null when only the state matters.
    EXPECT_EQ(0, NatClient_GetLinkInfo(slot, nullptr));
    EXPECT_EQ(-1, NatClient_GetLinkInfo(0, nullptr));
    EXPECT_EQ(-1, NatClient_GetLinkInfo(101, nullptr));
    // The slot is free again for the next link.
    const int again = connect();
    EXPECT_GT(again, 0);
}

namespace {

// A stranger on another socket that knows the peer's id and link number.
struct Stranger {
    int socket = Sock_BindUdpOn("127.0.0.1", 0);
    ~Stranger() { Sock_Close(&socket); }
    void send(const std::vector<uint8_t>& m, const sockaddr_in& to) {
        Sock_SendDatagram(socket, m.data(), int(m.size()), &to);
    }
    // Whatever the client sent it within a while (a punch answer, a keepalive).
    int heard() {
        uint8_t buffer[2048];
        int count = 0;
        // Each datagram starts a new wait, so the loop ends at the first quiet spell. Zero means
        // that the client sent this socket nothing.
        while (Sock_ReceiveFrom(socket, buffer, sizeof buffer, nullptr, 300000) > 0)
            ++count;
        return count;
    }
};

// Returns 0 without a link, which cannot equal the port of a real peer.
int peerPortOf(int slot) {
    PeerLinkInfo info{};
    return NatClient_GetLinkInfo(slot, &info) == 1 ? info.peerPort : 0;
}

} // namespace

TEST_F(PeerLinks, AStrangersPunchesNeitherOpenNorMoveALink) {
    // Both peer versions are tried with both ways of opening a link: an answer to the client's
    // punch, or a punch followed by a keepalive.
    struct Case {
        const char* name;
        int version;
        bool punchFirst; // a 2000 and then a 2002; otherwise a 2001
    } cases[] = {
        {"old peer, punch answer", 30, false},
        {"old peer, punch and keepalive", 30, true},
        {"stream peer, punch answer", 40, false},
        {"stream peer, punch and keepalive", 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = std::make_unique<FakeRendezvous>();
        LinkEvents::Clear();
        const PeerCallbacks callbacks = LinkEvents::Callbacks();
        ASSERT_EQ(1, NatClient_Start(server->ip(0), server->port(0), nullptr, 0, &callbacks));
        ASSERT_TRUE(WaitUntil([] { return NatClient_IsReady() == 1; }));
        ScriptedPeer peer(*server, "device-1", c.version);
        ASSERT_TRUE(peer.Register(*server));
        // Here the slot comes back while the link is still pending, which the first forgery needs.
        // The tests above pass 1 and find the link up on return.
        const int slot = NatClient_Connect("device-1", 0);
        ASSERT_GT(slot, 0);
        ASSERT_TRUE(peer.AcceptLink());
        ASSERT_TRUE(WaitUntil([&] { return peer.punchesSeen() > 0; })); // the client punches the peer

        Stranger stranger;
        // Sends the peer's own messages from the stranger's socket, so that only the source
        // address is wrong, and returns how many datagrams came back. The pause gives the client
        // time to handle the punch before the keepalive.
        auto forge = [&] {
            const sockaddr_in client = peer.clientAddress();
            if (c.punchFirst) {
                stranger.send(peer.Punch(), client);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                stranger.send(peer.Keepalive(), client);
            } else {
                stranger.send(peer.PunchAnswer(), client);
            }
            return stranger.heard();
        };
        // First try, with the link still pending: no reply, no open link and no link-up event may
        // follow.
        EXPECT_EQ(0, forge());
        EXPECT_EQ(0, NatClient_GetLinkInfo(slot, nullptr)) << "the stranger opened the link";
        EXPECT_FALSE(LinkEvents::Has(slot, 0));

        // The peer answers from its own address: the link comes up there and stays there.
        peer.AnswerPunches(true);
        ASSERT_TRUE(WaitUntil([&] { return NatClient_GetLinkInfo(slot, nullptr) == 1; }));
        EXPECT_EQ(peer.port(), peerPortOf(slot));
        // Second try, with the link up: the stranger gets no reply and the port must still be the
        // peer's.
        EXPECT_EQ(0, forge());
        EXPECT_EQ(peer.port(), peerPortOf(slot)) << "the stranger moved the link";
        // The client is stopped before the next case replaces the server it talks to.
        NatClient_Stop();
    }
}
