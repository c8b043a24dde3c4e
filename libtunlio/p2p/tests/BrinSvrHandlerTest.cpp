/*
 * Drives the relay-server client against a TCP server on loopback and checks the bytes it sends
 * and what it stores on each device. Tasks enter on the scheduler thread, the test plays the
 * server by reading queries and sending replies, and the task callbacks collect id and result for
 * the test thread to wait on. Time comes from a settable clock, so overdue queries are tested
 * without waiting.
 */
#include "DiscoveryTestSupport.h"

#include "vantor/BrinSvrHandler.h"
#include "vantor/BrinSvrInfo.h"
#include "vantor/DevConnInfo.h"

#include <string.h>

using namespace vantor;
using namespace discovery_test;

namespace {

Bytes reply(uint32_t status, uint32_t mode, const std::string& gid, const std::string& address, uint16_t port) {
    return relayReply(status, mode, gid, address, port);
}

// The id follows the 4-byte type and length header; the search for its end stops at 32 because a
// full field has no terminator.
std::string gidOf(const Bytes& request) {
    return std::string(reinterpret_cast<const char*>(request.data() + 4),
                       strnlen(reinterpret_cast<const char*>(request.data() + 4), 32));
}

struct Done {
    std::string gid;
    int result;
};

class BrinSvrHandlerTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        handler = new BrinSvrHandler(env, 7);
        handler->setClock([this] { return now.load(); });
        handler->start();
    }
    // The client may only be used on the scheduler thread, so it is stopped there, and released
    // before the base class tears down.
    void TearDown() override {
        onScheduler([this] { handler->stop(); });
        handler.clear();
        SchedulerTest::TearDown();
    }
    // The relay info on the device names the test's own server, which is where the client then
    // connects.
    sp<TunlDevice> device(const char* gid) {
        sp<TunlDevice> d = TunlDevice::Create(gid);
        sp<BrinSvrInfo> info = new BrinSvrInfo;
        info->setParams("127.0.0.1", server.port, BrinSvrInfo::kDefaultUdpPort);
        d->setBrinSvrInfo(true, info);
        return d;
    }
    sp<DeviceTask> task(const sp<TunlDevice>& d, uint16_t type = 0) {
        sp<DeviceTask> t = new DeviceTask(kTaskConnect, d, 1);
        t->setReqType(type);
        t->setCallback(
            [this](int r, sp<DeviceTask>& x) {
                done.add({x->getTunlDevice()->getGid(), r});
            },
            nullptr, nullptr);
        return t;
    }
    void ask(const sp<TunlDevice>& d, uint16_t type = 0) {
        handler->postTask(task(d, type));
        drain();
    }
    Bytes request(size_t size) {
        Bytes b;
        return server.read(b, size) ? b : Bytes{};
    }

    TcpServer server;
    sp<BrinSvrHandler> handler;
    // Atomic because the test thread advances it while the scheduler thread reads it through the
    // clock.
    std::atomic<int64_t> now{7000000000};
    Collector<Done> done;
};

TEST(BrinSvrRequests, Forms) {
    const sp<VBuffer> info = BrinSvrHandler::packet("DEV-1", 0xA020);
    ASSERT_NE(info, nullptr);
    // Type and length are little-endian: 0xA020 becomes 20 A0, and length 32 counts only the
    // zero-padded id, giving 36 bytes in all.
    Bytes expected{0x20, 0xA0, 32, 0, 'D', 'E', 'V', '-', '1'};
    expected.resize(36, 0);
    EXPECT_EQ(Bytes(info->data(), info->data() + info->size()), expected);

    const std::string longGid(40, 'x');
    // These two types carry four zero bytes after the id, so the length is 36 and the frame 40
    // bytes.
    for (uint16_t type : {0xA013, 0xA024}) {
        const sp<VBuffer> fwd = BrinSvrHandler::packet(longGid.c_str(), type);
        ASSERT_NE(fwd, nullptr);
        ASSERT_EQ(fwd->size(), 40u);
        EXPECT_EQ(fwd->data()[0], uint8_t(type));
        EXPECT_EQ(fwd->data()[2], 36);
        EXPECT_EQ(Bytes(fwd->data() + 4, fwd->data() + 36), Bytes(32, 'x')) << "cut to 32 bytes";
        EXPECT_EQ(Bytes(fwd->data() + 36, fwd->data() + 40), Bytes(4, 0));
    }
    EXPECT_EQ(BrinSvrHandler::packet("DEV-1", 0xA021), nullptr);
}

TEST_F(BrinSvrHandlerTest, RepliesSplitMergedAndForeign) {
    const sp<TunlDevice> a = device("DEV-A");
    const sp<TunlDevice> b = device("DEV-B");
    const sp<TunlDevice> c = device("DEV-C");
    onScheduler([&] {
        // All before the connection is up: a second task for the same id only waits.
        handler->doTask(task(a), 0);
        handler->doTask(task(a), 0);
        handler->doTask(task(c), 0);
        handler->doTask(task(b, BrinSvrHandler::kForwardQuery), 0);
    });
    ASSERT_TRUE(server.accept());
    // Queries leave in id order, not in the order posted (A, A, C, B); B's is 40 bytes long
    // because it is a forward query.
    const Bytes r1 = request(36);
    const Bytes r2 = request(40);
    const Bytes r3 = request(36);
    EXPECT_EQ(gidOf(r1), "DEV-A");
    EXPECT_EQ(gidOf(r2), "DEV-B");
    EXPECT_EQ(gidOf(r3), "DEV-C");
    Bytes more;
    EXPECT_FALSE(server.read(more, 1, 200)) << "one query per id";

    const Bytes first = reply(0, 2, "DEV-A", "192.0.2.7", 6000);
    // Ten bytes are less than kMinFrame (12), so the client must keep them until the rest arrives;
    // the pause keeps the two sends from merging.
    server.send(Bytes(first.begin(), first.begin() + 10));
    usleep(20000);
    server.send(Bytes(first.begin() + 10, first.end()));
    auto got = done.waitFor(1);
    ASSERT_EQ(got.size(), 1u);

    // A reply for an unknown id and a 12-byte frame too short for a full reply come first; both
    // must be passed over without losing the start of the next frame.
    Bytes run = reply(0, 0, "NOBODY", "1.1.1.1", 1);
    Bytes shortFrame{0x21, 0xA0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    run.insert(run.end(), shortFrame.begin(), shortFrame.end());
    for (const Bytes& r : {reply(2, 0, "DEV-C", "", 0), reply(0, 1, "DEV-B", "198.51.100.12345", 7100)})
        run.insert(run.end(), r.begin(), r.end());
    server.send(run);
    got = done.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    // The result only says that a reply came: DEV-C also ends with 0, though its reply carries
    // status 2, which is stored on the device.
    for (const Done& d : got)
        EXPECT_EQ(d.result, 0) << d.gid;

    bool have = false;
    sp<DevConnInfo> info;
    a->getDevConnInfo(have, info);
    ASSERT_TRUE(have && info != nullptr);
    EXPECT_EQ(info->mStatus, 0);
    EXPECT_EQ(info->mMode, 2);
    EXPECT_STREQ(info->mAddress, "192.0.2.7");
    EXPECT_EQ(info->mPort, 6000);
    c->getDevConnInfo(have, info);
    ASSERT_TRUE(have && info != nullptr);
    EXPECT_EQ(info->mStatus, 2);
    // The answer to a forward query goes into the forward-server record and leaves the connection
    // record unset.
    EXPECT_FALSE(b->haveDevConnInfo());
    b->getFwdSvrInfo(have, info);
    ASSERT_TRUE(have && info != nullptr);
    EXPECT_STREQ(info->mAddress, "198.51.100.1234") << "a full address field is cut and terminated";
    EXPECT_EQ(info->mPort, 7100);
}

TEST_F(BrinSvrHandlerTest, OversizeFrameDropsTheBufferAndTheQueryIsAskedAgainOnANewConnection) {
    const sp<TunlDevice> a = device("DEV-A");
    ask(a);
    ASSERT_TRUE(server.accept());
    ASSERT_FALSE(request(36).empty());
    // The length field of 252 announces a 256-byte frame; twelve bytes are sent so that the client
    // has enough to judge the length.
    Bytes oversize{0x21, 0xA0, 252, 0};
    oversize.resize(12, 0);
    const Bytes sound = reply(0, 0, "DEV-A", "10.0.0.1", 1);
    oversize.insert(oversize.end(), sound.begin(), sound.begin() + 20); // lost with the bad frame
    server.send(oversize);

    now += 10000000;
    // The handler takes a void pointer, so the cast to the base comes first: the base part may lie
    // at another address than the whole object.
    onScheduler([&] { TunlServerClient::checkTaskHandler(static_cast<TunlServerClient*>(handler.get())); });
    EXPECT_FALSE(server.accept(200)) << "exactly 10 s is not yet overdue";
    // The limit is strict: at 10,000,000 microseconds the query still waits, one more makes it
    // overdue and it is sent again over a new connection.
    now += 1;
    onScheduler([&] { TunlServerClient::checkTaskHandler(static_cast<TunlServerClient*>(handler.get())); });
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(gidOf(request(36)), "DEV-A");
    server.send(sound);
    const auto got = done.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, 0);
}

TEST_F(BrinSvrHandlerTest, RefusedConnectFailsEveryTask) {
    server.refuse();
    const sp<TunlDevice> a = device("DEV-A");
    const sp<TunlDevice> b = device("DEV-B");
    ask(a);
    ask(b);
    const auto got = done.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].result, -1);
    EXPECT_EQ(got[1].result, -1);
    // The callback gets a plain -1; the cause of the failure is kept on each device as its error
    // code.
    EXPECT_EQ(a->getErrCode(), -10061);
    EXPECT_EQ(b->getErrCode(), -10061);
}

} // namespace
