/*
 * Exercises the reliable-UDP stream functions over loopback sockets, either bare or as a pair of
 * streams joined by a relay that can drop, duplicate, reorder, size-limit or silence the traffic.
 * The fixture's SetUp binds the sockets and builds the relay; a test then calls open and waits for
 * pathKnown, because writes queue nothing until the path size is known. Results that depend on the
 * layer's own threads are polled with waitUntil. Timings are set for the whole layer, so the
 * fixture shortens them before a test and puts the defaults back afterwards.
 */
#include "RudpStream.h"
#include "LossyUdpRelay.h"
#include "P2pSocket.h"
#include "WireBytes.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWindow = 65536;
// Whole 1412-byte buffers in one window: 65536 / 1412 = 46. The expected send space is this count
// times the payload of one packet, so it follows the path size: 46 * 1384 = 63664 on an
// unrestricted path, 46 * 496 = 22816 when the relay passes 512 bytes.
constexpr int kBuffers = kWindow / 1412;

// Stops at the first true result, so a condition with side effects, such as a read that takes
// data, is not run again after it succeeds.
bool waitUntil(const std::function<bool()>& done, int seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last try after the deadline, for a condition that became true during the final sleep.
    return done();
}

// Two streams that reach each other through a lossy relay.
struct StreamPair : ::testing::Test {
    int socketA = 0, socketB = 0;
    int idA = 0, idB = 0;
    std::unique_ptr<LossyUdpRelay> relay;

    void SetUp() override {
        Rudp_Init();
        RudpTimings t;
        t.mtuProbeSpacingMs = 10;
        Rudp_SetTimings(t);
        socketA = Sock_BindUdpOn("127.0.0.1", 0);
        socketB = Sock_BindUdpOn("127.0.0.1", 0);
        // The relay is told both ports, so the sockets must be bound first.
        relay = std::make_unique<LossyUdpRelay>(Sock_LocalPort(socketA), Sock_LocalPort(socketB));
    }
    void open(const LossyUdpRelay::Script& script = {}) {
        // The script is in force before the streams open, so the path probes already meet its
        // losses and size limit.
        relay->setScript(script);
        idA = Rudp_Open(socketA, kWindow, kWindow);
        idB = Rudp_Open(socketB, kWindow, kWindow);
        ASSERT_GT(idA, 0);
        ASSERT_GT(idB, idA);
        // Each stream's peer is a relay port, not the other socket; otherwise the traffic would go
        // around the script.
        Rudp_SetPeer(idA, "127.0.0.1", relay->portA());
        Rudp_SetPeer(idB, "127.0.0.1", relay->portB());
    }
    // Send space stays 0 until a stream knows its path size, so both sides must report some.
    bool pathKnown() { return Rudp_GetSendSpace(idA) > 0 && Rudp_GetSendSpace(idB) > 0; }
    void TearDown() override {
        Rudp_Close(idA);
        Rudp_Close(idB);
        relay.reset();
        Rudp_SetTimings(RudpTimings());
    }
};

} // namespace

// A zero socket or an unknown id gives -1, and a window that cannot hold one buffer gives -3,
// whichever direction it is for; 1411 is one byte short of 1412.
TEST(RudpOpen, RefusesBadSocketsAndSmallWindows) {
    Rudp_Init();
    EXPECT_EQ(-1, Rudp_Open(0, kWindow, kWindow));
    int s = Sock_BindUdpOn("127.0.0.1", 0);
    EXPECT_EQ(-3, Rudp_Open(s, 1411, kWindow));
    EXPECT_EQ(-3, Rudp_Open(s, kWindow, 1000));
    EXPECT_EQ(-1, Rudp_Write(123456, "x", 1));
    EXPECT_EQ(-1, Rudp_Read(123456, &s, 1));
    EXPECT_EQ(-1, Rudp_GetSendSpace(123456));
    Sock_Close(&s);
}

TEST(RudpOpen, NothingIsWrittenBeforeThePathSizeIsKnown) {
    Rudp_Init();
    int s = Sock_BindUdpOn("127.0.0.1", 0);
    int silent = Sock_BindUdpOn("127.0.0.1", 0);
    int id = Rudp_Open(s, kWindow, kWindow);
    // This peer is a bare socket that never answers, so the path size stays unknown for the whole
    // test.
    Rudp_SetPeer(id, "127.0.0.1", Sock_LocalPort(silent));
    // The peer only ever sees probes; writes queue nothing.
    char buffer[64];
    sockaddr_in from{};
    ASSERT_GT(Sock_ReceiveFrom(silent, buffer, sizeof buffer, &from, 2000000), 0);
    // The packet type is the big-endian word at offset 2; 0x1000 is a probe.
    EXPECT_EQ(0x1000u, GetBe16(reinterpret_cast<uint8_t*>(buffer) + 2));
    // The result is 0 and not -1: the stream is open, it just has no room yet.
    EXPECT_EQ(0, Rudp_Write(id, "hello", 5));
    EXPECT_EQ(0, Rudp_GetSendSpace(id));
    Rudp_Close(id);
    Sock_Close(&silent);
}

TEST_F(StreamPair, OneMegabyteArrivesInOrderThroughLossDuplicatesAndReordering) {
    LossyUdpRelay::Script script;
    script.dropPercent = 5;
    script.duplicatePercent = 5;
    script.reorderPercent = 5;
    open(script);
    ASSERT_TRUE(waitUntil([&] { return pathKnown(); }));
    EXPECT_EQ(kBuffers * 1384, Rudp_GetSendSpace(idA));

    constexpr int kTotal = 1 << 20;
    std::vector<uint8_t> sent(kTotal);
    // i * 131 alone repeats every 256 bytes; mixing in i >> 9 changes the pattern every 512, so
    // data from different stretches can be told apart.
    for (int i = 0; i < kTotal; ++i)
        sent[size_t(i)] = uint8_t((i * 131) ^ (i >> 9));
    std::vector<int> writeEnds; // stream offsets where one write of A ends
    std::thread writer([&] {
        int offset = 0, turn = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (offset < kTotal && std::chrono::steady_clock::now() < until) {
            // Write sizes run from 1 to 30000 in a scattered order: 1, 7920, 15839, 23758, 1677
            // and so on.
            const int chunk = 1 + (turn++ * 7919) % 30000;
            // A write may accept less than it was offered, so the offset advances by n and the
            // rest is offered again in a later turn.
            const int n = Rudp_Write(idA, sent.data() + offset, std::min(chunk, kTotal - offset));
            if (n > 0) {
                offset += n;
                writeEnds.push_back(offset);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    std::vector<uint8_t> received;
    std::vector<std::pair<int, int>> reads;
    // Larger than the 65536-byte window, so the buffer is not what cuts a read short.
    std::vector<uint8_t> buffer(70000);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (int(received.size()) < kTotal && std::chrono::steady_clock::now() < until) {
        const int n = Rudp_Read(idB, buffer.data(), int(buffer.size()));
        ASSERT_GE(n, 0);
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        reads.emplace_back(int(received.size()), n);
        received.insert(received.end(), buffer.begin(), buffer.begin() + n);
    }
    // After the join writeEnds can be read without a lock; until then it belongs to the writer
    // thread.
    writer.join();
    ASSERT_EQ(size_t(kTotal), received.size());
    EXPECT_TRUE(sent == received);
    // No read returns bytes of two writes.
    for (auto [start, length] : reads) {
        // Finds the first write end beyond the read's first byte. With ends 1 and 7921, a read
        // starting at 1 belongs to the second write and may hold at most 7920 bytes; lower_bound
        // would wrongly pick the end at 1.
        auto end = std::upper_bound(writeEnds.begin(), writeEnds.end(), start);
        ASSERT_NE(writeEnds.end(), end);
        EXPECT_LE(start + length, *end) << "read at " << start << " crosses the write ending at " << *end;
    }
}

TEST_F(StreamPair, AStrangersPacketsChangeNothing) {
    open();
    ASSERT_TRUE(waitUntil([&] { return pathKnown(); }));
    const int spaceB = Rudp_GetSendSpace(idB);
    int stranger = Sock_BindUdpOn("127.0.0.1", 0);
    // Sent straight to B's socket from a port that is not its peer's, so only the source address
    // tells these packets from real ones.
    sockaddr_in toB = Sock_Address("127.0.0.1", Sock_LocalPort(socketB));
    uint8_t data[24] = {};
    PutBe16(data, 0x1201);
    PutBe16(data + 2, 0x1002);
    PutBe32(data + 4, 1);
    PutBe16(data + 8, 8);
    data[10] = 1;
    memcpy(data + 16, "INJECTED", 8);
    uint8_t mtu[16] = {};
    PutBe16(mtu, 0x1201);
    PutBe16(mtu + 2, 0x1006);
    PutBe16(mtu + 12, 60000);
    uint8_t closing[12] = {};
    PutBe16(closing, 0x1201);
    PutBe16(closing + 2, 0x1007);
    uint8_t probeAnswer[20] = {};
    PutBe16(probeAnswer, 0x1201);
    PutBe16(probeAnswer + 2, 0x1001);
    // The closing packet goes last, so the others meet a stream that is still open.
    for (auto [packet, length] : {std::pair<uint8_t*, int>{data, 24}, {mtu, 16}, {probeAnswer, 20}, {closing, 12}})
        Sock_SendDatagram(stranger, packet, length, &toB);

    ASSERT_EQ(7, Rudp_Write(idA, "genuine", 7));
    char buffer[32] = {};
    // The first bytes B reads must be the genuine ones; had the injected data been queued, it
    // would show up here.
    ASSERT_TRUE(waitUntil([&] { return Rudp_Read(idB, buffer, sizeof buffer) != 0; }));
    EXPECT_STREQ("genuine", buffer);
    // B has written nothing since spaceB was taken, so a difference could only come from the
    // forged path size or probe answer.
    EXPECT_EQ(spaceB, Rudp_GetSendSpace(idB));
    EXPECT_EQ(5, Rudp_Write(idB, "reply", 5)); // B is still open
    Sock_Close(&stranger);
}

TEST_F(StreamPair, SmallPathsCarrySmallerPacketsAndWritesQueueOnlyWhatFits) {
    LossyUdpRelay::Script script;
    script.maxSize = 512;
    open(script);
    ASSERT_TRUE(waitUntil([&] { return pathKnown(); }));
    // A data packet has 16 bytes in front of its payload, so 512 leaves 496.
    EXPECT_EQ(kBuffers * 496, Rudp_GetSendSpace(idA));
    // Silence starts only once the path size is known. With nothing acknowledged the queue cannot
    // drain, so the first write takes 22816 of the 200000 bytes and the second takes none.
    script.silent = true;
    relay->setScript(script);
    std::vector<uint8_t> big(200000, 7);
    EXPECT_EQ(kBuffers * 496, Rudp_Write(idA, big.data(), int(big.size())));
    EXPECT_EQ(0, Rudp_Write(idA, big.data(), int(big.size())));
}

TEST_F(StreamPair, ClosingDeliversWhatWasSentThenReportsTheEnd) {
    open();
    ASSERT_TRUE(waitUntil([&] { return pathKnown(); }));
    const int fullSpace = Rudp_GetSendSpace(idA);
    ASSERT_EQ(3, Rudp_Write(idA, "bye", 3));
    // Space is back to its full value once B has acknowledged the three bytes, so closing A cannot
    // overtake them.
    ASSERT_TRUE(waitUntil([&] { return Rudp_GetSendSpace(idA) == fullSpace; }));
    Rudp_Close(idA);
    EXPECT_EQ(-1, Rudp_Write(idA, "x", 1));
    // B's writes fail as soon as it learns of the close, yet the unread "bye" must still come out
    // before reads report -1.
    ASSERT_TRUE(waitUntil([&] { return Rudp_Write(idB, "x", 1) == -1; }));
    char buffer[8] = {};
    EXPECT_EQ(3, Rudp_Read(idB, buffer, sizeof buffer));
    EXPECT_STREQ("bye", buffer);
    EXPECT_EQ(-1, Rudp_Read(idB, buffer, sizeof buffer));
}

TEST_F(StreamPair, ASilentPeerClosesTheStream) {
    // A fresh RudpTimings replaces every value from SetUp, so the probe spacing is repeated. It
    // has to be set before open.
    RudpTimings t;
    t.mtuProbeSpacingMs = 10;
    t.probeQuietMs = 100;
    t.probeSpacingMs = 10;
    Rudp_SetTimings(t);
    open();
    ASSERT_TRUE(waitUntil([&] { return pathKnown(); }));
    LossyUdpRelay::Script script;
    script.silent = true;
    relay->setScript(script);
    char buffer[8];
    ASSERT_TRUE(waitUntil([&] { return Rudp_Read(idA, buffer, sizeof buffer) == -1; }));
    EXPECT_EQ(-1, Rudp_Write(idA, "x", 1));
}

namespace {
// The layer's threads end with the test program.
struct RudpLayerEnd : ::testing::Environment {
    void TearDown() override { Rudp_Shutdown(); }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it; the variable exists only to make the call happen.
const auto* g_rudpLayerEnd = ::testing::AddGlobalTestEnvironment(new RudpLayerEnd);
} // namespace
