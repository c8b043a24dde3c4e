/*
 * Sends channel data from the client in this process to a device peer in a child process and
 * expects the same bytes back, then feeds hand-built fragments straight to the receiver. The
 * callbacks append what arrives to one map under a lock, while the test thread polls that map
 * until the sent size is reached. The round trip runs once for each peer version given as
 * parameter. The fragment test needs no sockets: it prepares a single slot and judges by the
 * delivery and the slot's bitmap.
 */
#include "LinkData.h"
#include "FakeRelay.h"
#include "FakeRendezvous.h"
#include "NatClient.h"
#include "NatClientState.h"
#include "NatTestSupport.h"
#include "WireBytes.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;
std::map<int, std::vector<uint8_t>> g_received; // by channel

int onChannelData(int, int channel, int type, const void* data, int length) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Channel 7 with type 3 is filed under 7003, which keeps pairs apart as long as types stay
    // below 1000. Bytes are appended because a payload may arrive in several calls.
    auto& v = g_received[channel * 1000 + type];
    v.insert(v.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    return 0;
}

std::vector<int> g_downs;
void onLinkDown(int, int reason) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_downs.push_back(reason);
}

int onData(int slot, const void* data, int length) {
    // Plain data is filed as channel 0, type 0, which is where the 100-byte case looks for it.
    return onChannelData(slot, 0, 0, data, length);
}

size_t receivedOn(int channel, int type) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_received[channel * 1000 + type].size();
}

std::vector<uint8_t> takeReceived(int channel, int type) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Returns a copy made under the lock and leaves the entry in place; SetUp is what empties the
    // map.
    return g_received[channel * 1000 + type];
}

struct LinkData : ::testing::TestWithParam<int> {
    FakeRendezvous server;
    std::unique_ptr<DevicePeerProcess> device;

    void SetUp() override {
        UseLoopbackOnly();
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_received.clear();
        }
        device = std::make_unique<DevicePeerProcess>(server.ip(0), server.port(0), "device-1", GetParam());
        PeerCallbacks callbacks{};
        callbacks.onChannelData = onChannelData;
        callbacks.onData = onData;
        callbacks.onLinkDown = onLinkDown;
        ASSERT_EQ(1, NatClient_Start(server.ip(0), server.port(0), nullptr, 0, &callbacks));
        NatClient_SetRetryLimit(5);
        // Both ends must be registered before a test connects, since the server refuses a request
        // for an id it does not know.
        ASSERT_TRUE(WaitUntil([&] { return NatClient_IsReady() == 1 && server.isRegistered("device-1"); }));
    }
    void TearDown() override {
        device.reset();
        NatClient_Stop();
    }
};

// The term i * 31 repeats after 256 bytes, so i >> 8 shifts each further block. With seed 7, byte
// 0 is 7 and byte 256 is 8, which exposes swapped or repeated blocks.
std::vector<uint8_t> pattern(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 31 + size_t(seed) + (i >> 8));
    return v;
}

} // namespace

TEST_P(LinkData, ChannelDataCrossesTheLinkBothWays) {
    const int slot = NatClient_Connect("device-1", 1);
    ASSERT_GT(slot, 0) << "link down reason " << (g_downs.empty() ? 0 : g_downs.back());
    // 2600 bytes are exactly two shares of 1300, the size used for the fragments below, and 2601
    // spill into a third; 30000 need 24.
    const struct {
        int channel;
        int type;
        size_t size;
        int encipher;
    } cases[] = {
        {7, 3, 2600, 0}, {8, 1, 2601, 1}, {9, 0, 30000, 0}, {0, 0, 100, 0}, {10, 2, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        const auto data = pattern(c.size, c.channel);
        ASSERT_EQ(int(c.size), NatClient_Send(slot, c.channel, c.type, data.data(), int(c.size), 1, c.encipher));
        ASSERT_TRUE(WaitUntil([&] { return receivedOn(c.channel, c.type) >= c.size; }));
        // The wait ends at "at least" the sent size; this comparison also covers the length, so
        // surplus bytes that have arrived fail here.
        EXPECT_TRUE(data == takeReceived(c.channel, c.type));
    }
    EXPECT_EQ(-1, NatClient_Send(0, 1, 0, "x", 1, 1, 0));
    EXPECT_EQ(-1, NatClient_Send(101, 1, 0, "x", 1, 1, 0));
}

INSTANTIATE_TEST_SUITE_P(PeerVersions, LinkData, ::testing::Values(40, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param >= 36 ? std::string("ReliableStream") : std::string("Fragments");
                         });

namespace {
// A slot as an old peer's link has it, to feed crafted fragments straight to the receiver.
struct FragmentReceiver : ::testing::Test {
    PeerLinkSlot slot;
    sockaddr_in from{};
    void SetUp() override {
        slot.slotId = 1;
        slot.inUse = 1;
        slot.connected = 1;
        LinkData_PrepareFragments(slot);
    }
    // Builds a little-endian header followed by dataLength filler bytes. The total in the header
    // and the length of the data are independent, so a fragment can claim more or less than it
    // carries.
    std::vector<uint8_t> fragment(int number, int count, int index, uint32_t total, size_t dataLength, int ack = 0) {
        std::vector<uint8_t> m(kFragmentHeader + dataLength, 0x41);
        PutLe16(m.data(), 0x2012);
        PutLe16(m.data() + 2, 2005);
        PutLe16(m.data() + 4, uint32_t(number));
        m[6] = uint8_t(count);
        m[7] = uint8_t(index);
        PutLe16(m.data() + 8, 5);
        PutLe16(m.data() + 10, 0);
        m[12] = uint8_t(ack);
        m[13] = 1;
        m[14] = 0;
        m[15] = 0;
        PutLe32(m.data() + 16, total);
        return m;
    }
    LinkDelivery feed(std::vector<uint8_t> m) {
        LinkDelivery d;
        LinkData_OnMessage(slot, m.data(), int(m.size()), 0, from, d);
        return d;
    }
};
} // namespace

TEST_F(FragmentReceiver, CraftedFragmentsAreDroppedBeforeTheyTouchTheBuffer) {
    // Nine fragments do fit a total of 11000, as eight hold only 10400, so that row rests on the
    // count limit alone. In the 1400-byte row the second share is 100 bytes, yet 1300 follow.
    const struct {
        const char* name;
        int count;
        int index;
        uint32_t total;
        size_t length;
    } crafted[] = {
        {"count 9", 9, 0, 11000, 1300},
        {"index 200", 2, 200, 2600, 1300},
        {"total beyond the buffer", 8, 7, 60000, 1300},
        {"count not matching the total", 3, 0, 1300, 1300},
        {"data longer than its share", 2, 1, 1400, 1300},
        {"count 0", 0, 0, 0, 0},
    };
    for (const auto& c : crafted) {
        SCOPED_TRACE(c.name);
        LinkDelivery d = feed(fragment(1, c.count, c.index, c.total, c.length));
        EXPECT_FALSE(d.pending);
        EXPECT_FALSE(d.answerPoll);
        // A bitmap still at zero shows that no fragment of the message was marked as received.
        EXPECT_EQ(0, slot.receiveFragments->bitmap);
    }
    // A well-formed message of two fragments still arrives, once.
    EXPECT_FALSE(feed(fragment(2, 2, 0, 1301, 1300)).pending);
    LinkDelivery d = feed(fragment(2, 2, 1, 1301, 1));
    ASSERT_TRUE(d.pending);
    EXPECT_EQ(1301u, d.data.size());
    EXPECT_EQ(5, d.channel);
    EXPECT_FALSE(feed(fragment(2, 2, 1, 1301, 1)).pending);
}
