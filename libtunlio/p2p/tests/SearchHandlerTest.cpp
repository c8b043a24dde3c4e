/*
 * Drives the LAN search handler against a UDP peer on loopback and checks its requests, the
 * replies it accepts and the records that reach a device. Two tests start the search and use real
 * datagrams; while it runs, startSearch, inLan and doTask go through onScheduler, so the test
 * thread waits for results by receiving or polling. The other two never start it and feed replies
 * straight to parse, then read the outcome through doTask or popDevices.
 */
#include "DiscoveryTestSupport.h"

#include "vantor/SearchHandler.h"

#include <string.h>

#include <map>

using namespace vantor;
using namespace discovery_test;

namespace {

// Builds a 72-byte reply: type and length, a 32-byte gid padded with zeros, then both ports at
// offsets 36 and 38, all numbers little-endian. The default length 68 is 72 less the 4-byte
// header; another type or length changes only the header field, never the buffer's size.
Bytes searchReply(const std::string& gid, uint16_t primary, uint16_t secondary, uint16_t type = 0xA008,
                  uint16_t length = 68) {
    Bytes r{uint8_t(type), uint8_t(type >> 8), uint8_t(length), uint8_t(length >> 8)};
    Bytes id(32, 0);
    // A gid of 32 characters or more fills the field and leaves no terminating zero.
    memcpy(id.data(), gid.data(), std::min<size_t>(gid.size(), 32));
    r.insert(r.end(), id.begin(), id.end());
    for (uint16_t v : {primary, secondary}) {
        r.push_back(uint8_t(v));
        r.push_back(uint8_t(v >> 8));
    }
    r.resize(72, 0);
    return r;
}

// Flattens each reported device to "gid@address:primary/secondary", so that a whole table compares
// as a list of strings.
class Listener : public LanSearchListener {
public:
    std::vector<std::string> found;
    void onDeviceFound(const char* gid, sp<LanDevice>& device) override {
        found.push_back(std::string(gid) + "@" + device->mAddress + ":" + std::to_string(device->mPrimaryPort) + "/" +
                        std::to_string(device->mSecondaryPort));
    }
    void onSearchFinished() override {}
};

class SearchHandlerTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        SearchHandler::setSearchTarget("127.0.0.1", device.port);
        handler = new SearchHandler(env);
    }
    void TearDown() override {
        // The handler is stopped on the scheduler and released before the base fixture goes down,
        // because onScheduler and env come from that base.
        onScheduler([this] { handler->stop(); });
        handler.clear();
        SchedulerTest::TearDown();
    }
    // Reading leaves the entries in place, so a test can call this again after a removal.
    std::vector<std::string> table() {
        sp<Listener> l = new Listener;
        handler->popDevices(l);
        return l->found;
    }

    UdpPeer device;
    sp<SearchHandler> handler;
};

TEST_F(SearchHandlerTest, TargetedSearchFindsTheDevice) {
    const sp<TunlDevice> d = TunlDevice::Create("CAM-42");
    EXPECT_FALSE(handler->inLan(d)) << "not started";
    EXPECT_EQ(handler->doSearch("CAM-42"), -2) << "no socket";
    int started[2] = {};
    // The second start reports 1, not an error, when the search is already running.
    onScheduler([&] { started[0] = handler->startSearch(), started[1] = handler->startSearch(); });
    ASSERT_EQ(started[0], 0);
    EXPECT_EQ(started[1], 1);
    // The general window's first request.
    sockaddr_in from{};
    Bytes general = device.receive(5000, &from);
    ASSERT_EQ(general.size(), 36u);
    EXPECT_EQ(Bytes(general.begin(), general.begin() + 4), (Bytes{0x07, 0xA0, 32, 0}));
    // An all-zero gid field marks a general request; a targeted one carries the gid there.
    EXPECT_EQ(Bytes(general.begin() + 4, general.end()), Bytes(32, 0));

    // Starts as true so that the check below proves the call really answered. That same call also
    // sends the targeted request awaited next.
    bool inLan = true;
    onScheduler([&] { inLan = handler->inLan(d); });
    EXPECT_FALSE(inLan);
    Bytes targeted;
    // General requests of the window may still arrive in between; they have a zero at byte 4 and
    // are skipped.
    for (int i = 0; i < 20 && (targeted.size() != 36 || targeted[4] == 0); ++i)
        targeted = device.receive(5000, &from);
    ASSERT_EQ(targeted.size(), 36u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(targeted.data() + 4)), "CAM-42");

    device.sendTo(from, searchReply("CAM-42", 8000, 8001));
    // The reply is handled on another thread, so ask again every 10 ms, up to 200 times.
    for (int i = 0; i < 200 && !inLan; ++i) {
        onScheduler([&] { inLan = handler->inLan(d); });
        if (!inLan)
            usleep(10000);
    }
    ASSERT_TRUE(inLan);
    bool have = false;
    sp<LanDevice> lan;
    d->getLanDevice(have, lan);
    ASSERT_TRUE(have && lan != nullptr);
    EXPECT_STREQ(lan->mAddress, "127.0.0.1");
    EXPECT_EQ(lan->mPrimaryPort, 8000);
    EXPECT_EQ(lan->mSecondaryPort, 8001);
}

// Targeted requests that reach the device within ms, by the gid they ask for.
std::map<std::string, int> targetedRequests(UdpPeer& device, int ms) {
    // The wait starts anew with each datagram, so counting ends after ms of silence.
    std::map<std::string, int> seen;
    for (Bytes b; !(b = device.receive(ms)).empty();)
        if (b.size() == 36 && b[4] != 0)
            ++seen[std::string(reinterpret_cast<const char*>(b.data() + 4),
                               strnlen(reinterpret_cast<const char*>(b.data() + 4), 32))];
    return seen;
}

TEST_F(SearchHandlerTest, TargetedSearchesForOneDeviceGoOutAtMostOnceASecond) {
    // Time in microseconds, moved by hand; atomic because the handler reads it on the scheduler
    // thread.
    std::atomic<int64_t> now{7000000000};
    handler->setClock([&] { return now.load(); });
    const sp<TunlDevice> a = TunlDevice::Create("CAM-A");
    const sp<TunlDevice> b = TunlDevice::Create("CAM-B");
    sp<DeviceTask> taskA = new DeviceTask(kTaskConnect, a, 1);
    onScheduler([&] { ASSERT_EQ(handler->startSearch(), 0); });
    // A channel waiting for CAM-A asks ten times a second; the flow asks too.
    onScheduler([&] {
        // With the clock standing still, these 50 calls and the task together yield one request.
        for (int i = 0; i < 50; ++i)
            handler->inLan(a);
        handler->doTask(taskA);
    });
    // One microsecond short of the gap: CAM-A stays held back, while CAM-B, not asked for before,
    // goes out at once.
    now += SearchHandler::kTargetedGapUs - 1;
    onScheduler([&] {
        handler->inLan(a);
        handler->inLan(b);
    });
    EXPECT_EQ(targetedRequests(device, 300), (std::map<std::string, int>{{"CAM-A", 1}, {"CAM-B", 1}}));
    // CAM-A's gap is now exactly full, which is enough; CAM-B was asked for only 1 microsecond
    // ago.
    now += 1;
    onScheduler([&] {
        handler->inLan(a);
        handler->inLan(b);
    });
    EXPECT_EQ(targetedRequests(device, 300), (std::map<std::string, int>{{"CAM-A", 1}}));
    handler->searchInLan("CAM-A");
    EXPECT_EQ(targetedRequests(device, 300), (std::map<std::string, int>{{"CAM-A", 1}}))
        << "the consumer's own request always goes out";
}

TEST_F(SearchHandlerTest, ALaterReplyMakesANewRecordAndLeavesTheHeldOneAlone) {
    handler->parse("10.0.0.5", searchReply("CAM-1", 1, 2).data(), 72);
    const sp<TunlDevice> d = TunlDevice::Create("CAM-1");
    sp<DeviceTask> task = new DeviceTask(kTaskConnect, d, 1);
    // doTask attaches the table's current record to the device, where getLanDevice finds it.
    handler->doTask(task);
    bool have = false;
    sp<LanDevice> held;
    d->getLanDevice(have, held);
    ASSERT_TRUE(have && held != nullptr);

    handler->parse("10.0.0.9", searchReply("CAM-1", 3, 4).data(), 72);
    EXPECT_STREQ(held->mAddress, "10.0.0.5") << "a record another thread may be reading is never edited";
    EXPECT_EQ(held->mPrimaryPort, 1);
    EXPECT_EQ(held->mSecondaryPort, 2);
    handler->doTask(task);
    sp<LanDevice> now;
    d->getLanDevice(have, now);
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now->mAddress, "10.0.0.9");
    EXPECT_EQ(now->mPrimaryPort, 3);
}

TEST_F(SearchHandlerTest, RepliesIntoTheTable) {
    handler->parse("10.0.0.5", searchReply("B-DEV", 1, 2).data(), 72);
    handler->parse("10.0.0.6", searchReply("A-DEV", 3, 4).data(), 72);
    // 40 bytes are just enough: the secondary port ends at offset 39. The 39-byte case below is
    // ignored.
    handler->parse("10.0.0.7", searchReply("B-DEV", 5, 6).data(), 40); // the same gid again, later address
    const Bytes longId = searchReply(std::string(40, 'L'), 7, 8);
    handler->parse("10.0.0.8", longId.data(), longId.size());
    const struct {
        const char* what;
        Bytes data;
    } ignored[] = {
        {"other type", searchReply("X", 1, 1, 0xA007)},
        {"other length", searchReply("X", 1, 1, 0xA008, 64)},
        {"short",
         [] {
             Bytes b = searchReply("X", 1, 1);
             b.resize(39);
             return b;
         }()},
        {"empty id", searchReply("", 1, 1)},
    };
    for (const auto& c : ignored)
        handler->parse("10.9.9.9", c.data.data(), c.data.size());
    // Entries come out in gid order, not arrival order, and a repeated gid keeps only its latest
    // reply. The 40-character gid was cut to 32 in the reply and to 31 in the table.
    EXPECT_EQ(table(), (std::vector<std::string>{"A-DEV@10.0.0.6:3/4", "B-DEV@10.0.0.7:5/6",
                                                 std::string(31, 'L') + "@10.0.0.8:7/8"}));
    handler->removeInList("A-DEV");
    EXPECT_EQ(table().size(), 2u);
}

} // namespace
