// SCT against hand-made datagrams: the handshake from both sides, the packets a message becomes,
// the send window, ACKs, loss reports and shutdowns, and packets from hosts other than the peer.
#include "../SctCore.h"
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace sctkit;

namespace {
constexpr uint32_t kCtrl = 0x80000000u;
constexpr uint32_t kAck = kCtrl | (2u << 16);
constexpr uint32_t kLoss = kCtrl | (3u << 16);
constexpr uint32_t kShutdown = kCtrl | (5u << 16);
constexpr uint32_t kAck2 = kCtrl | (6u << 16);
constexpr uint32_t kFirst = 0x80000000u, kLast = 0x40000000u;

class SctWire : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(startup(), 1);
        raw = openUdp(&rawPort);
        other = openUdp(&otherPort);
        udp = openUdp(&sctPort);
    }
    void TearDown() override {
        cleanup();
        close(raw);
        close(other);
        close(udp);
    }

    // An SCT socket connects to the raw socket, which plays the listener by hand.
    void connectToRaw() {
        RawLink link;
        ASSERT_TRUE(connectToRawListener(raw, rawPort, udp, link));
        id = link.id;
        isn = link.isn;
        sctAddr = link.sctAddr;
    }

    // An SCT listener on the fixture's SCT-side UDP socket.
    int listenOnUdp(int backlog) {
        const int listener = SCTOpen();
        EXPECT_EQ(SCTBind(listener, udp), 1);
        EXPECT_EQ(SCTListen(listener, backlog), 1);
        return listener;
    }

    std::vector<uint8_t> dataPacket(int32_t seq, uint32_t flags, uint32_t msgNo, const std::string& payload) {
        std::vector<uint8_t> p = words({uint32_t(seq), flags | msgNo, 0, uint32_t(id)});
        p.insert(p.end(), payload.begin(), payload.end());
        return p;
    }

    int raw = -1, other = -1, udp = -1;
    uint16_t rawPort = 0, otherPort = 0, sctPort = 0;
    int id = 0;
    int32_t isn = 0;
    sockaddr_in sctAddr{};
};
} // namespace

TEST_F(SctWire, AMessageBecomesNumberedPacketsWithItsBounds) {
    connectToRaw();
    std::vector<char> m(3000, 'm');
    ASSERT_EQ(SCTSend(id, m.data(), 3000), 3000);
    const size_t lengths[] = {1448, 1448, 152};
    uint32_t msgNo = 0;
    for (int i = 0; i < 3; ++i) {
        Datagram d;
        ASSERT_TRUE(receiveData(raw, d, 3000));
        ASSERT_EQ(d.bytes.size(), lengths[i]);
        EXPECT_EQ(int32_t(wordAt(d.bytes, 0)), isn + i);
        const uint32_t w1 = wordAt(d.bytes, 1);
        EXPECT_EQ(w1 & kFirst, i == 0 ? kFirst : 0);
        EXPECT_EQ(w1 & kLast, i == 2 ? kLast : 0);
        if (i == 0)
            msgNo = w1 & 0x1fffffff;
        EXPECT_EQ(w1 & 0x1fffffff, msgNo);
        EXPECT_EQ(int32_t(wordAt(d.bytes, 3)), kRawId);
    }
    EXPECT_NE(msgNo, 0u);
    ASSERT_EQ(SCTSend(id, m.data(), 1432), 1432);
    Datagram d;
    ASSERT_TRUE(receiveData(raw, d, 3000));
    EXPECT_EQ(d.bytes.size(), 1448u);
    EXPECT_EQ(wordAt(d.bytes, 1), kFirst | kLast | (msgNo + 1));

    std::vector<char> a(1000, 'a');
    SCTFragment frags[] = {{a.data(), 1000}, {a.data(), 1000}};
    ASSERT_EQ(SCTDiscreteSend(id, frags, 2), 2000);
    ASSERT_TRUE(receiveData(raw, d, 3000));
    EXPECT_EQ(d.bytes.size(), 1432u);
    ASSERT_TRUE(receiveData(raw, d, 3000));
    EXPECT_EQ(d.bytes.size(), 600u);
}

TEST_F(SctWire, SendWindowAcceptsAWholeMessageThenRefuses) {
    connectToRaw(); // the raw peer never acknowledges
    std::vector<char> m(20 * 1432, 'w');
    ASSERT_EQ(SCTSend(id, m.data(), int(m.size())), int(m.size()));
    int fill = 0;
    SCTGetOption(id, 6, &fill);
    EXPECT_EQ(fill, 20 * 100 / 21);
    ASSERT_EQ(SCTSend(id, m.data(), 10 * 1432), 10 * 1432); // 30 queued now
    EXPECT_EQ(SCTSend(id, "x", 1), -1);
    EXPECT_EQ(SCTSendTimeOut(id, "x", 1, 150), -1);
}

TEST_F(SctWire, AcknowledgementsReleaseAndMustComeFromThePeer) {
    connectToRaw();
    std::vector<char> m(5 * 1432, 'a');
    ASSERT_EQ(SCTSend(id, m.data(), int(m.size())), int(m.size()));
    Datagram d;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(receiveData(raw, d, 3000));
    auto ack = [&](int32_t ackNo, uint32_t serial) {
        return words({kAck, serial, 0, uint32_t(id), uint32_t(ackNo), 1000, 100, 500, 100, 1000});
    };
    // A forged ACK beyond everything sent, from another port, changes nothing.
    sendTo(other, sctAddr, ack(isn + 50, 1));
    // A loss report from the peer for an unsent number is invalid too; first a valid one.
    sendTo(raw, sctAddr, words({kLoss, 0, 0, uint32_t(id), uint32_t(isn + 1)}));
    ASSERT_TRUE(receiveData(raw, d, 3000));
    EXPECT_EQ(int32_t(wordAt(d.bytes, 0)), isn + 1); // resent on request
    EXPECT_EQ(stateOf(id), SCT_STATE_CONNECTED);

    sendTo(raw, sctAddr, ack(isn + 5, 7));
    Datagram a2;
    ASSERT_TRUE(receiveControl(raw, 6, a2, 3000));
    EXPECT_EQ(wordAt(a2.bytes, 1), 7u);
    int fill = -1;
    ASSERT_TRUE(waitUntil([&] { return SCTGetOption(id, 6, &fill) == 1 && fill == 0; }, 3000));
    // A loss report for an acknowledged number resends nothing.
    sendTo(raw, sctAddr, words({kLoss, 0, 0, uint32_t(id), uint32_t(isn + 2)}));
    EXPECT_FALSE(receiveData(raw, d, 300));

    // From the peer, an ACK beyond the last sent packet + 1 closes the connection.
    sendTo(raw, sctAddr, ack(isn + 50, 8));
    ASSERT_TRUE(waitUntil([&] { return stateOf(id) >= SCT_STATE_CLOSING; }, 3000));
}

TEST_F(SctWire, ShutdownCountsOnlyFromThePeer) {
    connectToRaw();
    sendTo(other, sctAddr, words({kShutdown, 0, 0, uint32_t(id), 0}));
    usleep(200000);
    EXPECT_EQ(stateOf(id), SCT_STATE_CONNECTED);
    sendTo(raw, sctAddr, words({kShutdown, 0, 0, uint32_t(id), 0}));
    ASSERT_TRUE(waitUntil([&] { return stateOf(id) >= SCT_STATE_CLOSING; }, 3000));
    // With nothing queued it sends its own shutdown and is closed.
    Datagram d;
    EXPECT_TRUE(receiveControl(raw, 5, d, 3000));
    ASSERT_TRUE(waitUntil([&] { return stateOf(id) == SCT_STATE_CLOSED; }, 3000));
    char buffer[10];
    EXPECT_EQ(SCTRecv(id, buffer, 10), 0);
}

TEST_F(SctWire, ReceiverReportsGapsAndAssemblesMessages) {
    connectToRaw();
    // Single-packet messages isn, isn+2, isn+3: the gap isn+1 is reported at once, and only once.
    sendTo(raw, sctAddr, dataPacket(isn, kFirst | kLast, 1, "a"));
    sendTo(raw, sctAddr, dataPacket(isn + 2, kFirst | kLast, 3, "c"));
    Datagram d;
    ASSERT_TRUE(receiveControl(raw, 3, d, 3000));
    ASSERT_EQ(d.bytes.size(), 20u);
    EXPECT_EQ(int32_t(wordAt(d.bytes, 4)), isn + 1);
    char buffer[100];
    ASSERT_TRUE(waitUntil([&] { return SCTRecv(id, buffer, 100) == 1; }, 3000));
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(SCTRecv(id, buffer, 100), -1); // "c" waits behind the gap
    sendTo(raw, sctAddr, dataPacket(isn + 1, kFirst | kLast, 2, "b"));
    ASSERT_TRUE(waitUntil([&] { return SCTRecv(id, buffer, 100) == 1; }, 3000));
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(SCTRecv(id, buffer, 100), 1);
    EXPECT_EQ(buffer[0], 'c');

    // isn+3 then isn+7: a range report isn+4 .. isn+6.
    sendTo(raw, sctAddr, dataPacket(isn + 3, kFirst, 4, "x"));
    sendTo(raw, sctAddr, dataPacket(isn + 7, kLast, 4, "z"));
    ASSERT_TRUE(receiveControl(raw, 3, d, 3000));
    ASSERT_EQ(d.bytes.size(), 24u);
    EXPECT_EQ(wordAt(d.bytes, 4), 0x80000000u | uint32_t(isn + 4));
    EXPECT_EQ(int32_t(wordAt(d.bytes, 5)), isn + 6);
    // A five-packet message is readable only once all of it arrived.
    sendTo(raw, sctAddr, dataPacket(isn + 4, 0, 4, "y"));
    sendTo(raw, sctAddr, dataPacket(isn + 5, 0, 4, "y"));
    usleep(100000);
    int waiting = -1;
    SCTGetOption(id, 5, &waiting);
    EXPECT_EQ(waiting, 0);
    // Data from another host for this socket is ignored.
    sendTo(other, sctAddr, dataPacket(isn + 6, 0, 4, "!"));
    usleep(100000);
    SCTGetOption(id, 5, &waiting);
    EXPECT_EQ(waiting, 0);
    sendTo(raw, sctAddr, dataPacket(isn + 6, 0, 4, "y"));
    ASSERT_TRUE(waitUntil([&] { return SCTGetOption(id, 5, &waiting) == 1 && waiting == 1; }, 3000));
    ASSERT_EQ(SCTRecv(id, buffer, 100), 5);
    EXPECT_EQ(std::string(buffer, 5), "xyyyz");
    // A repeat of a packet already read is dropped.
    sendTo(raw, sctAddr, dataPacket(isn + 7, kFirst | kLast, 4, "z"));
    usleep(100000);
    EXPECT_EQ(SCTRecv(id, buffer, 100), -1);

    // The receiver acknowledges what arrived; its ACK2 answer is accepted.
    do
        ASSERT_TRUE(receiveControl(raw, 2, d, 3000));
    while (int32_t(wordAt(d.bytes, 4)) != isn + 8); // earlier ACKs may still wait in the socket
    ASSERT_EQ(d.bytes.size(), 40u);
    EXPECT_GE(int32_t(wordAt(d.bytes, 7)), 2);
    sendTo(raw, sctAddr, words({kAck2, wordAt(d.bytes, 1), 0, uint32_t(id), 0}));
    sendTo(raw, sctAddr, words({kAck2, 99999, 0, uint32_t(id), 0})); // unknown serial: nothing
    usleep(100000);
    EXPECT_EQ(stateOf(id), SCT_STATE_CONNECTED);
}

TEST_F(SctWire, ListenerChecksEveryHandshake) {
    int listener = listenOnUdp(5);
    const sockaddr_in to = loopback(sctPort);
    Datagram d;
    sendTo(raw, to, handshake(0, 4, 0, 1476, 1000, 1, 77, 0));    // ISN 0
    sendTo(raw, to, handshake(0, 3, 1234, 1476, 1000, 1, 77, 0)); // version 3
    sendTo(raw, to, handshake(0, 4, 1234, 90, 1000, 1, 77, 0));   // MSS too small
    sendTo(raw, to, handshake(0, 4, 1234, 1476, 1000, 1, 77, 5)); // cookie in a first request
    EXPECT_FALSE(receiveControl(raw, 0, d, 300));

    sendTo(raw, to, handshake(0, 4, 1234, 1400, 1000, 1, 77, 0));
    ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
    EXPECT_EQ(wordAt(d.bytes, 3), 77u);
    const uint32_t cookie = wordAt(d.bytes, 11);
    sendTo(raw, to, handshake(0, 4, 1234, 1400, 1000, 1, 77, 0));
    ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
    // Stable across retries within its second; a retry that falls into the next second carries
    // that second's (the top six bits count seconds), and the first stays good below.
    const uint32_t again = wordAt(d.bytes, 11);
    EXPECT_TRUE(again == cookie || (((again >> 26) - (cookie >> 26)) & 63) == 1) << cookie << " then " << again;

    // Another host using the same socket id gets its own entry; it cannot use our cookie.
    sendTo(other, to, handshake(0, 4, 1234, 1400, 1000, -1, 77, cookie));
    sendTo(raw, to, handshake(0, 4, 1234, 1400, 1000, -1, 77, cookie ^ 1)); // bad cookie
    sendTo(raw, to, handshake(0, 4, 1234, 1400, 1000, -1, 77, cookie));     // good
    ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
    EXPECT_EQ(wordAt(d.bytes, 3), 77u);
    EXPECT_EQ(wordAt(d.bytes, 7), 1400u); // the smaller MSS
    EXPECT_EQ(wordAt(d.bytes, 9), 0xffffffffu);
    EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + 48, d.bytes.begin() + 52), (std::vector<uint8_t>{1, 0, 0, 127}));
    const int32_t accepted = int32_t(wordAt(d.bytes, 10));
    EXPECT_NE(accepted, 0);
    Datagram none;
    EXPECT_FALSE(receiveControl(other, 0, none, 200));

    // A repeated final request is answered again, and no second socket is made.
    sendTo(raw, to, handshake(0, 4, 1234, 1400, 1000, -1, 77, cookie));
    ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
    EXPECT_EQ(int32_t(wordAt(d.bytes, 10)), accepted);
    sockaddr_in peer{};
    int len = 0;
    EXPECT_EQ(SCTAccept(listener, &peer, &len), accepted);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(ntohs(peer.sin_port), rawPort);
    EXPECT_EQ(SCTAccept(listener, &peer, &len), -1);
    EXPECT_EQ(stateOf(accepted), SCT_STATE_CONNECTED);
    int mss = 0;
    SCTGetOption(accepted, 3, &mss);
    EXPECT_EQ(mss, 1414);
}

TEST_F(SctWire, ListenerWithBacklogZeroAcceptsNobody) {
    int listener = listenOnUdp(0);
    sendTo(raw, loopback(sctPort), handshake(0, 4, 1234, 1476, 1000, 1, 77, 0));
    Datagram d;
    EXPECT_FALSE(receiveControl(raw, 0, d, 300));
    EXPECT_EQ(SCTAcceptTimeOut(listener, nullptr, nullptr, 100), -1);
}

TEST_F(SctWire, MessagesCrossTheSequenceWrapInOrder) {
    listenOnUdp(5);
    const sockaddr_in to = loopback(sctPort);
    const uint32_t x = 0x7ffffffdu; // three numbers before the wrap
    Datagram d;
    sendTo(raw, to, handshake(0, 4, x, 1476, 1000, 1, 77, 0));
    ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
    sendTo(raw, to, handshake(0, 4, x, 1476, 1000, -1, 77, wordAt(d.bytes, 11)));
    ASSERT_TRUE(receiveControl(raw, 0, d, 3000));
    id = int32_t(wordAt(d.bytes, 10));
    ASSERT_EQ(stateOf(id), SCT_STATE_CONNECTED);
    sctAddr = to;
    // Five one-packet messages numbered x .. 1 (0 comes after 2^31 - 1), sent out of order.
    const int32_t seqs[] = {int32_t(x), int32_t(x + 1), int32_t(x + 2), 0, 1};
    for (int i : {4, 3, 0, 2, 1})
        sendTo(raw, to, dataPacket(seqs[i], kFirst | kLast, uint32_t(i + 1), std::string(1, char('a' + i))));
    char buffer[10];
    std::string got;
    ASSERT_TRUE(waitUntil(
        [&] {
            int n = SCTRecv(id, buffer, 10);
            if (n > 0)
                got.append(buffer, size_t(n));
            return got.size() == 5;
        },
        3000));
    EXPECT_EQ(got, "abcde");
    // Sequence number 0 from anyone but the peer is neither delivered nor kept.
    sendTo(other, to, dataPacket(0, kFirst | kLast, 9, "z"));
    usleep(100000);
    EXPECT_EQ(SCTRecvMsgByPort(sctPort, buffer, 10, nullptr), -1);
}

// The sender keeps within the room the receiver reports in its ACKs: packets beyond it wait for
// the next ACK instead of being sent to be refused.
TEST_F(SctWire, SenderKeepsWithinTheReceiversRoom) {
    connectToRaw();
    auto ack = [&](int32_t ackNo, uint32_t serial, uint32_t room) {
        return words({kAck, serial, 0, uint32_t(id), uint32_t(ackNo), 1000, 100, room, 100, 1000});
    };
    sendTo(raw, sctAddr, ack(isn, 1, 5));
    usleep(100000);
    std::vector<char> m(30 * 1432, 'r');
    ASSERT_EQ(SCTSend(id, m.data(), int(m.size())), int(m.size()));
    Datagram d;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(receiveData(raw, d, 3000));
        EXPECT_EQ(int32_t(wordAt(d.bytes, 0)), isn + i);
    }
    EXPECT_FALSE(receiveData(raw, d, 400)) << "sent beyond the receiver's room";
    sendTo(raw, sctAddr, ack(isn + 5, 2, 10));
    for (int i = 5; i < 15; ++i) {
        ASSERT_TRUE(receiveData(raw, d, 3000));
        EXPECT_EQ(int32_t(wordAt(d.bytes, 0)), isn + i);
    }
    EXPECT_FALSE(receiveData(raw, d, 400)) << "sent beyond the receiver's room";
}

// Packets anywhere in the receive window are kept while a lost one is awaited: out-of-order
// packets do not narrow the window, so the whole window's worth is delivered once the gap fills.
TEST_F(SctWire, ReceiverKeepsTheWholeWindowAcrossAGap) {
    connectToRaw();
    for (int32_t i = 1; i < 1000; ++i)
        sendTo(raw, sctAddr, dataPacket(isn + i, kFirst | kLast, uint32_t(i + 1), "p"));
    usleep(200000);
    sendTo(raw, sctAddr, dataPacket(isn, kFirst | kLast, 1, "p"));
    int waiting = 0;
    waitUntil([&] { return SCTGetOption(id, 5, &waiting) == 1 && waiting == 1000; }, 3000);
    EXPECT_EQ(waiting, 1000);
    // A full window of unread messages takes nothing more.
    sendTo(raw, sctAddr, dataPacket(isn + 1000, kFirst | kLast, 1001, "p"));
    usleep(100000);
    SCTGetOption(id, 5, &waiting);
    EXPECT_EQ(waiting, 1000);
}

// Junk first requests get their challenge but take no backlog room: a real client still
// connects at once.
TEST_F(SctWire, JunkFirstRequestsDoNotKeepAClientOut) {
    int listener = listenOnUdp(5);
    std::atomic<bool> stop{false};
    std::thread junk([&] {
        const sockaddr_in to = loopback(sctPort);
        for (uint32_t n = 1; !stop; ++n) {
            sendTo(other, to, handshake(0, 4, 7000 + n, 1476, 1000, 1, 90000 + n, 0));
            usleep(2000); // 500 a second
        }
    });
    usleep(300000);
    uint16_t clientPort = 0;
    const int clientUdp = openUdp(&clientPort);
    const int client = SCTOpen();
    ASSERT_EQ(SCTBind(client, clientUdp), 1);
    EXPECT_EQ(SCTConnectTimeOut(client, "127.0.0.1", sctPort, 1000), 1);
    EXPECT_GT(SCTAcceptTimeOut(listener, nullptr, nullptr, 1000), 0);
    stop = true;
    junk.join();
    close(clientUdp);
}

// One address can hold at most half of a listener's backlog; others still get in.
TEST_F(SctWire, OneAddressHoldsAtMostHalfTheBacklog) {
    int listener = listenOnUdp(4);
    EXPECT_NE(connectByHand(raw, sctPort, 601), 0);
    EXPECT_NE(connectByHand(raw, sctPort, 602), 0);
    EXPECT_EQ(connectByHand(raw, sctPort, 603, 400), 0);
    const int elsewhere = openPlainUdp("127.0.0.2");
    EXPECT_NE(connectByHand(elsewhere, sctPort, 604), 0);
    // Taking a connection frees its entry.
    EXPECT_GT(SCTAccept(listener, nullptr, nullptr), 0);
    EXPECT_NE(connectByHand(raw, sctPort, 605), 0);
    close(elsewhere);
}

// A stream of malformed datagrams is read at most 256 at a time, so the instance lock is let go
// in between.
TEST(SctReceive, MalformedDatagramsAreDrainedInBoundedRounds) {
    uint16_t port = 0;
    const int fd = openUdp(&port);
    const int sender = openUdp();
    for (int i = 0; i < 1000; ++i)
        sendTo(sender, loopback(port), {1, 2, 3, 4, 5, 6, 7, 8}); // shorter than a header
    SctInstance in;
    sct_instance_init(&in);
    SctPort record{};
    record.udp = fd;
    record.port = port;
    sq_init(&record.raw);
    SctPacket* spare = nullptr;
    std::lock_guard<std::mutex> guard(sct_lock());
    EXPECT_EQ(sct_serve_port(&in, &record, spare), 256);
    int rounds = 1, read = 256;
    for (int n; (n = sct_serve_port(&in, &record, spare)) > 0; ++rounds)
        read += n;
    EXPECT_EQ(read, 1000);
    EXPECT_EQ(rounds, 4);
    EXPECT_EQ(record.raw.count, 0);
    if (spare)
        putusedpacket(&in, spare, 0);
    freeallpacket(&in);
    close(fd);
    close(sender);
}

// The UDP socket that SCT serves gets a receive buffer for its rate ceiling.
TEST_F(SctWire, ServedSocketGetsAReceiveBufferForTheRateCeiling) {
    const int plain = openPlainUdp();
    int before = 0, after = 0;
    socklen_t len = sizeof before;
    getsockopt(plain, SOL_SOCKET, SO_RCVBUF, &before, &len);
    const int listener = SCTOpen();
    ASSERT_EQ(SCTBind(listener, plain), 1);
    ASSERT_EQ(SCTListen(listener, 5), 1);
    len = sizeof after;
    getsockopt(plain, SOL_SOCKET, SO_RCVBUF, &after, &len);
    EXPECT_LT(before, 1 << 20);
    EXPECT_GE(after, 2 * 1200 * 1024); // the system reports twice the size asked for
    int closing = listener;
    SCTClose(&closing);
    cleanup(); // lets go of the socket before it is closed
    close(plain);
}
