// Two SCT sockets on loopback: connection, message transfer, partial reads, options, kept
// foreign datagrams and closing.
#include "LossyRelay.h"
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace sctkit;

namespace {
// Exercises the application-level SCT calls end to end and compares what arrives byte for byte,
// without looking at packets on the wire. The fixture starts the instance before a test and closes
// the shared pair afterwards; the lifecycle test stays outside it because it needs to begin with
// no instance running. Messages are rebuilt from their index on the reading side, so a test needs
// no copy of what it sent. Arrival and state changes happen after the sending call has returned,
// so the tests poll with waitUntil or use a receive time-out before checking them.
class SctTransfer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startup(), 1); }
    void TearDown() override { closePair(pair); }
    Pair pair;
};

// The offset * 7 term alone repeats every 256 bytes; adding offset >> 8 shifts each following
// block by one, so misplaced blocks show up. For message 1, offset 0 gives 131 and offset 256
// gives 1924, which is 132 in a byte. Contents repeat between messages whose indexes differ by
// 256.
uint8_t patternByte(int message, int offset) {
    return uint8_t(message * 131 + offset * 7 + (offset >> 8));
}

std::vector<char> makeMessage(int index, int size) {
    std::vector<char> m(size_t(size), 0);
    for (int i = 0; i < size; ++i)
        m[size_t(i)] = char(patternByte(index, i));
    return m;
}
} // namespace

TEST_F(SctTransfer, ThousandMessagesOfRandomSizesArriveExactAndInOrder) {
    ASSERT_TRUE(connectPair(pair, 800));
    EXPECT_EQ(stateOf(pair.client), SCT_STATE_CONNECTED);
    EXPECT_EQ(stateOf(pair.server), SCT_STATE_CONNECTED);
    EXPECT_EQ(SCTCheckConnection(htonl(INADDR_LOOPBACK), pair.serverPort), 1);
    EXPECT_EQ(SCTCheckConnection(htonl(INADDR_LOOPBACK), pair.serverPort + 1), 0);

    constexpr int kMessages = 1000;
    // The fixed seed makes the generator produce the same sequence on every run, so a failing
    // message index can be reproduced.
    std::mt19937 sizes(7);
    std::vector<int> size(kMessages);
    for (int& s : size)
        s = std::uniform_int_distribution<int>(1, 65536)(sizes);
    // Sending needs its own thread: about 32 MB goes through in total, and the reads below make
    // room for later sends.
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            std::vector<char> m = makeMessage(i, size[size_t(i)]);
            ASSERT_EQ(SCTSendTimeOut(pair.client, m.data(), int(m.size()), 20000), int(m.size())) << i;
        }
    });
    // Larger than the biggest message, 65536 bytes, so one receive call can return any message
    // whole.
    std::vector<char> buffer(70000);
    for (int i = 0; i < kMessages; ++i) {
        int n = SCTRecvTimeOut(pair.server, buffer.data(), int(buffer.size()), 20000);
        ASSERT_EQ(n, size[size_t(i)]) << "message " << i;
        ASSERT_EQ(std::vector<char>(buffer.begin(), buffer.begin() + n), makeMessage(i, n)) << "message " << i;
    }
    sender.join();
    // And back the other way over the same connection.
    ASSERT_EQ(SCTSend(pair.server, "done", 4), 4);
    ASSERT_EQ(SCTRecvTimeOut(pair.client, buffer.data(), 100, 5000), 4);
    EXPECT_EQ(std::string(buffer.data(), 4), "done");
}

TEST_F(SctTransfer, ReadsNeverCrossAMessageAndCountWholeMessages) {
    ASSERT_TRUE(connectPair(pair));
    std::vector<char> big = makeMessage(1, 300);
    ASSERT_EQ(SCTSend(pair.client, big.data(), 300), 300);
    ASSERT_EQ(SCTSend(pair.client, "tail", 4), 4);
    int waiting = 0;
    // Option 5 counts complete messages waiting to be read. Both must be in before the loop, or
    // the exact counts checked there would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return SCTGetOption(pair.server, 5, &waiting) == 1 && waiting == 2; }, 5000));
    char buffer[100];
    std::vector<char> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SCTRecv(pair.server, buffer, 100), 100);
        got.insert(got.end(), buffer, buffer + 100);
        SCTGetOption(pair.server, 5, &waiting);
        // A partly read message still counts. After 100 and 200 bytes both messages are waiting;
        // the read that reaches byte 300 leaves only "tail".
        EXPECT_EQ(waiting, i < 2 ? 2 : 1);
    }
    EXPECT_EQ(got, big);
    EXPECT_EQ(SCTRecv(pair.server, buffer, 100), 4);
    EXPECT_EQ(SCTRecv(pair.server, buffer, 100), -1); // nothing waiting, still connected
    EXPECT_EQ(SCTRecv(pair.server, nullptr, 100), -1);
    EXPECT_EQ(SCTRecv(pair.server, buffer, 0), -1);
}

TEST_F(SctTransfer, GatheredMessagesArriveAsOne) {
    ASSERT_TRUE(connectPair(pair));
    std::vector<char> a = makeMessage(2, 1000), b = makeMessage(3, 2500);
    // The null fragment and the zero-length one add nothing, even though the null one claims 50
    // bytes: 1000 + 2500 gives the 3500 returned.
    SCTFragment frags[] = {{a.data(), 1000}, {nullptr, 50}, {b.data(), 2500}, {b.data(), 0}};
    ASSERT_EQ(SCTDiscreteSend(pair.client, frags, 4), 3500);
    EXPECT_EQ(SCTDiscreteSend(pair.client, frags, 0), -1);
    char buffer[5000];
    ASSERT_EQ(SCTRecvTimeOut(pair.server, buffer, sizeof buffer, 5000), 3500);
    std::vector<char> want = a;
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(std::vector<char>(buffer, buffer + 3500), want);
}

TEST_F(SctTransfer, OptionsFollowTheirLimits) {
    int id = SCTOpen();
    ASSERT_NE(id, 0);
    int v = -1;
    ASSERT_EQ(SCTGetOption(id, 3, &v), 1);
    EXPECT_EQ(v, 1490);
    ASSERT_EQ(SCTGetOption(id, 1, &v), 1);
    EXPECT_EQ(v, 21 * 1432);
    EXPECT_EQ(SCTGetOption(id, 6, &v), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(SCTGetOption(id, 2, &v), 0);
    // The limit is exclusive at this end: 21 packets' worth, the value just read as the default,
    // is refused, while 22 is accepted.
    EXPECT_EQ(SCTSetOption(id, 1, 21 * 1432), 0);
    EXPECT_EQ(SCTSetOption(id, 1, 22 * 1432), 1);
    EXPECT_EQ(SCTSetOption(id, 1, 7000 * 1432), 0);
    EXPECT_EQ(SCTSetOption(id, 3, 1448), 0);
    EXPECT_EQ(SCTSetOption(id, 3, 200), 0);
    EXPECT_EQ(SCTSetOption(id, 3, 1400), 1);
    SCTGetOption(id, 3, &v);
    EXPECT_EQ(v, 1400);
    SCTGetOption(id, 1, &v);
    // Option 3 at 1400 leaves 1342 payload bytes per packet, 58 less, as 1490 leaves 1432. The 22
    // * 1432 = 31504 bytes set above make 23 full packets and a remainder, so 24 packets, or 32208
    // bytes, are reported.
    EXPECT_EQ(v, (22 * 1432 / 1342 + 1) * 1342); // the buffer in bytes is kept
    EXPECT_EQ(SCTSetOption(id, 4, 31), 0);
    // With the instance running, an unknown id fails and also sets the value to 0, overwriting the
    // 32208 read before.
    EXPECT_EQ(SCTGetOption(id + 1, 4, &v), 0);
    EXPECT_EQ(v, 0);

    ASSERT_TRUE(connectPair(pair));
    EXPECT_EQ(SCTSetOption(pair.client, 3, 1400), 0); // only before connecting
    SCTClose(&id);
}

TEST_F(SctTransfer, ForeignDatagramsAreKeptPerPortForTheCaller) {
    ASSERT_TRUE(connectPair(pair));
    uint16_t rawPort = 0;
    int raw = openUdp(&rawPort);
    // Laid out like an SCT data packet: sequence number 5, the first-packet flag with message
    // number 1, then destination socket id 0x12345.
    std::vector<uint8_t> foreign = words({5, 0x80000001u, 0, 0x12345});
    while (foreign.size() < 300)
        foreign.push_back(uint8_t(foreign.size()));
    sendTo(raw, loopback(pair.serverPort), foreign);
    sendTo(raw, loopback(pair.serverPort), words({0x01020304, 0, 0, 0x99})); // message number 0: dropped
    sendTo(raw, loopback(pair.serverPort), foreign);
    char buffer[1000];
    sockaddr_in from{};
    int n = -1;
    ASSERT_TRUE(waitUntil([&] { return (n = SCTRecvMsgByPort(pair.serverPort, buffer, 1000, &from)) > 0; }, 3000));
    ASSERT_EQ(n, 300);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 300), foreign);
    EXPECT_EQ(ntohs(from.sin_port), rawPort);
    // The second copy is read into a buffer of 100 bytes, which cuts the datagram short instead of
    // failing.
    ASSERT_TRUE(waitUntil([&] { return (n = SCTRecvMsgByPort(pair.serverPort, buffer, 100, &from)) > 0; }, 3000));
    EXPECT_EQ(n, 100);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 100), std::vector<uint8_t>(foreign.begin(), foreign.begin() + 100));
    EXPECT_EQ(SCTRecvMsgByPort(pair.serverPort, buffer, 1000, &from), -1); // the rest is lost, nothing else kept
    EXPECT_EQ(SCTRecvMsgByPort(pair.serverPort, buffer, 0, &from), -1);
    // 0 says that no SCT socket uses the port, while -1 above says that the port is served but has
    // nothing to hand out.
    EXPECT_EQ(SCTRecvMsgByPort(uint16_t(rawPort), buffer, 1000, &from), 0); // no SCT socket there
    close(raw);
}

TEST_F(SctTransfer, CloseOverALossyLinkDeliversEverySentMessageThenEndsTheStream) {
    ASSERT_TRUE(openServer(pair));
    LossyRelay relay(pair.serverPort, LossyRelay::Options());
    ASSERT_TRUE(connectClient(pair, relay.port(), 200));
    constexpr int kMessages = 50;
    for (int i = 0; i < kMessages; ++i) {
        std::vector<char> m = makeMessage(i, 3000);
        ASSERT_EQ(SCTSend(pair.client, m.data(), 3000), 3000);
    }
    // Reading starts only after this call, so messages still queued or lost on the relay must be
    // delivered after the close has returned. The call also zeroes the id, which is why a second
    // close returns 0.
    ASSERT_EQ(SCTClose(&pair.client), 1);
    EXPECT_EQ(pair.client, 0);
    EXPECT_EQ(SCTClose(&pair.client), 0);
    char buffer[4000];
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(SCTRecvTimeOut(pair.server, buffer, sizeof buffer, 5000), 3000) << i;
        ASSERT_EQ(std::vector<char>(buffer, buffer + 3000), makeMessage(i, 3000)) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return stateOf(pair.server) >= SCT_STATE_CLOSING; }, 5000));
    // Once the stream has ended and all is read, receive returns 0, unlike the -1 of a connected
    // socket with nothing waiting.
    EXPECT_EQ(SCTRecv(pair.server, buffer, sizeof buffer), 0);
    EXPECT_EQ(SCTSend(pair.server, "x", 1), 0);
    ASSERT_TRUE(waitUntil([&] { return stateOf(pair.server) == SCT_STATE_CLOSED; }, 5000));
    // Never closed by the application, the socket stays listed.
    EXPECT_EQ(stateOf(pair.server), SCT_STATE_CLOSED);
}

TEST(SctLifecycle, StartStopAndCallsWithoutAnInstance) {
    EXPECT_EQ(cleanup(), 1); // not running: nothing happens
    EXPECT_EQ(SCTOpen(), 0);
    EXPECT_EQ(SCTBind(1, 0), -1);
    EXPECT_EQ(SCTSend(1, "x", 1), 0);
    EXPECT_EQ(SCTRecv(1, nullptr, 0), 0);
    int v = 5;
    EXPECT_EQ(SCTGetOption(1, 4, &v), 0);
    // Without an instance the output is left untouched, unlike the lookup of an unknown id in a
    // running one.
    EXPECT_EQ(v, 5);
    void* instance = nullptr;
    EXPECT_EQ(SCTGlobalOperate(11, &instance), 0);
    ASSERT_EQ(startup(), 1);
    // Operation 10 reports 0 when the instance already runs, whereas the kit's startup() still
    // returns 1.
    EXPECT_EQ(SCTGlobalOperate(10, nullptr), 0); // already running
    EXPECT_EQ(startup(), 1);
    EXPECT_EQ(SCTGlobalOperate(11, &instance), 1);
    EXPECT_NE(instance, nullptr);
    EXPECT_EQ(SCTGlobalOperate(11, nullptr), 0);
    EXPECT_EQ(SCTGlobalOperate(99, nullptr), 0);
    EXPECT_EQ(SCTGlobalOperate(12, nullptr), 1);
    EXPECT_EQ(SCTGlobalOperate(12, nullptr), 0);
}

TEST_F(SctTransfer, BindListenAndConnectRefuseWrongUse) {
    int id = SCTOpen();
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(SCTBind(id, tcp), -1);
    int unbound = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(SCTBind(id, unbound), -1); // no local port yet
    EXPECT_EQ(SCTListen(id, 5), -1);     // not bound
    // A socket that is not listening gives 0; a listener with no connection waiting gives -1, as
    // checked further down.
    EXPECT_EQ(SCTAccept(id, nullptr, nullptr), 0);
    // Opened but never bound: the whole time-out passes, then the socket is closed.
    EXPECT_EQ(SCTConnectTimeOut(id, "127.0.0.1", 9, 300), -1);
    EXPECT_EQ(stateOf(id), SCT_STATE_CLOSED);
    EXPECT_EQ(SCTClose(&id), 1);
    EXPECT_EQ(SCTClose(&id), 0);
    EXPECT_EQ(SCTClose(nullptr), 0);

    ASSERT_TRUE(connectPair(pair));
    EXPECT_EQ(SCTConnectTimeOut(pair.client, "127.0.0.1", pair.serverPort, 5000), 1); // already connected
    EXPECT_EQ(SCTAccept(pair.listener, nullptr, nullptr), -1);                        // none waiting
    int second = SCTOpen();
    // Several SCT sockets may bind the same UDP socket; only a second listener on it is refused.
    ASSERT_EQ(SCTBind(second, pair.udpServer), 1);
    EXPECT_EQ(SCTListen(second, 5), -1); // the UDP socket has a listener
    // Closing the listener gives its port record up, and a new listener can take the UDP socket.
    ASSERT_EQ(SCTClose(&pair.listener), 1);
    // Polled because the port record may be given up some time after the close returns.
    ASSERT_TRUE(waitUntil([&] { return SCTListen(second, 5) == 1; }, 3000));
    SCTClose(&second);
    close(tcp);
    close(unbound);
}
