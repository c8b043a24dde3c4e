// Pre-connection on a running service with component doubles: refusals before any attempt, the
// TCP rung stored as the working way, a refused TCP connect falling through to the server query,
// and the reliable-UDP rungs against a scripted relay server and device-side SCT listeners on
// loopback addresses, with the task timers on a clock of the test's own.
#include "ManualTimers.h"
#include "PunchTestSupport.h"
#include "ServiceDoubles.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/DevConnInfo.h"
#include "vantor/PreConnectHelper.h"
#include "vantor/Sct.h"
#include "vantor/SctConnection.h"
#include "vantor/TunlTypes.h"

#include <map>
#include <mutex>

using namespace vantor;
using namespace vantor::testing_doubles;
using namespace discovery_test;

namespace {

class PreConnectTest : public ServiceTest {
protected:
    static void SetUpTestSuite() { ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK); }
    void SetUp() override {
        ServiceTest::SetUp();
        helper = new PreConnectHelper(service.get());
    }
    void TearDown() override {
        onScheduler([this] { helper->stop(); });
        helper.clear();
        ServiceTest::TearDown();
    }
    sp<TunlDevice> device(const char* gid, int status, int mode, uint16_t port, uint16_t udpPort = 1) {
        sp<TunlDevice> d = TunlDevice::Create(gid);
        sp<DevConnInfo> info = new DevConnInfo;
        info->setParams(status, mode, "127.0.0.1", port);
        d->setDevConnInfo(true, info);
        sp<BrinSvrInfo> brin = new BrinSvrInfo;
        brin->setParams("127.0.0.1", 1, udpPort);
        d->setBrinSvrInfo(true, brin);
        return d;
    }
    // Hands a device task to the helper; results arrive in results.
    void doTask(const sp<TunlDevice>& d, TaskType type = kTaskConnect) {
        sp<DeviceTask> task = new DeviceTask(type, d, 41);
        task->setCallback(
            [this](int result, sp<DeviceTask>& t) {
                results.add(std::string(t->getTunlDevice()->getGid()) + ":" + std::to_string(result));
            },
            nullptr, nullptr);
        onScheduler([this, task] { helper->doTask(task, 0); });
    }

    sp<PreConnectHelper> helper;
    Collector<std::string> results;
};

TEST_F(PreConnectTest, RefusedBeforeAnyAttempt) {
    script.inLan.insert("LAN-1");
    doTask(device("LAN-1", 0, 0, 80));
    doTask(device("NOINFO-1", 1, 0, 80));
    doTask(device("MODE-1", 0, 5, 80));
    EXPECT_EQ(results.waitFor(3), (std::vector<std::string>{"LAN-1:-2", "NOINFO-1:-1", "MODE-1:-2"}));
}

TEST_F(PreConnectTest, WorkingTcpWayIsStoredAndDuplicateRefused) {
    TcpServer camera;
    sp<TunlDevice> d = device("TCP-1", 0, 0, camera.port);
    doTask(d);
    doTask(device("TCP-1", 0, 0, camera.port));
    ASSERT_TRUE(camera.accept());
    std::vector<std::string> got = results.waitFor(2);
    EXPECT_EQ(got, (std::vector<std::string>{"TCP-1:-3", "TCP-1:0"}));
    uint32_t mode = 0;
    char address[32] = {};
    uint16_t port = 0;
    ASSERT_TRUE(d->haveTCPPreConnectRs(mode, address, sizeof(address), port));
    EXPECT_EQ(mode, uint32_t(kModeTcpPreconnect));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, camera.port);
    EXPECT_GT(d->getLastConnectedTime(), 0);
    onScheduler([this] { EXPECT_EQ(helper->taskOf("TCP-1"), nullptr) << "a finished task leaves the table"; });
}

TEST_F(PreConnectTest, RefusedTcpMarksTheModeAndAsksTheRelayServer) {
    TcpServer camera;
    camera.refuse();
    UdpPeer relay;
    sp<TunlDevice> d = device("TCP-2", 0, 0, camera.port, relay.port);
    doTask(d);
    Bytes query = relay.receive(5000);
    ASSERT_EQ(query.size(), 36u) << "the server query follows the refused connect";
    EXPECT_FALSE(d->enableConnMode(kModeTcpPreconnect));
    onScheduler([this] {
        sp<PreConnectTask> t = helper->taskOf("TCP-2");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->step, kStepQuery1);
    });
}

TEST_F(PreConnectTest, ModeTwoStartsWithTheServerQuery) {
    TcpServer camera;
    UdpPeer relay;
    doTask(device("UDP-1", 0, 2, camera.port, relay.port));
    ASSERT_EQ(relay.receive(5000).size(), 36u);
    EXPECT_FALSE(camera.accept(200)) << "no TCP attempt";
    // A test task is pre-connected even for a device found in the local network.
    script.inLan.insert("LAN-TEST-1");
    doTask(device("LAN-TEST-1", 0, 2, camera.port, relay.port), kTaskTest);
    EXPECT_EQ(relay.receive(5000).size(), 36u);
    EXPECT_TRUE(results.items().empty());
}

constexpr int64_t kMs = 1000;

bool sctHandshake(const Bytes& b) {
    return b.size() == 64 && b[0] == 0x80 && b[1] == 0x00;
}

// A device-side host that accepts reliable-UDP connections on its UDP socket.
struct SctDevice : Host {
    int listener = SCTOpen();
    explicit SctDevice(const char* text) : Host(text) {
        EXPECT_GE(SCTBind(listener, fd), 0);
        EXPECT_GE(SCTListen(listener, 4), 0);
    }
    ~SctDevice() {
        for (int& id : accepted)
            SCTClose(&id);
        SCTClose(&listener);
        EXPECT_TRUE(sctReleased(port));
    }
    // The accepted connection, or 0 when none came within ms.
    int accept(int ms = 10000) {
        sockaddr_in from{};
        int len = sizeof(from);
        const int id = SCTAcceptTimeOut(listener, &from, &len, ms);
        if (id <= 0)
            return 0;
        accepted.push_back(id);
        return id;
    }
    std::vector<int> accepted;
};

class PreConnectLadderTest : public PreConnectTest {
protected:
    void SetUp() override {
        PreConnectTest::SetUp();
        startup();
        timers.reset(new ManualTimers(service->envir()->taskScheduler()));
        helper->setTimerScheduler(timers.get());
    }
    void advance(int64_t us) {
        onScheduler([this, us] { timers->advance(us); });
    }
    // Step and mode of the device's running task; step -1 when there is none.
    std::pair<int, uint32_t> where(const char* gid) {
        std::pair<int, uint32_t> at{-1, 0};
        onScheduler([&] {
            sp<PreConnectTask> t = helper->taskOf(gid);
            if (t != nullptr)
                at = {t->step, t->mode};
        });
        return at;
    }
    int budget(const char* gid) {
        int remaining = -1;
        onScheduler([&] {
            sp<PreConnectTask> t = helper->taskOf(gid);
            if (t != nullptr)
                remaining = t->remaining;
        });
        return remaining;
    }
    // Answers the next server query with r (this client's port as the server saw it, unless
    // keepPort); returns where the query came from, port 0 when none came. Queries for other
    // devices are dropped.
    sockaddr_in answerQuery(const char* gid, Rendezvous r, bool keepPort = false) {
        sockaddr_in from{};
        auto mine = [gid](const Bytes& b) { return ofType(PunchHelper::kServerQuery)(b) && textAt(b, 4, 32) == gid; };
        Bytes query = relay.next(mine, 5000, &from);
        EXPECT_EQ(query.size(), 36u);
        if (query.size() != 36u)
            return {};
        if (!keepPort)
            r.clientPort = ntohs(from.sin_port);
        relay.sendTo(from, serverReply(gid, r));
        return from;
    }
    // Whether a server query is waiting at the relay server (everything else there is dropped).
    bool queryWaiting() { return !relay.next(ofType(PunchHelper::kServerQuery), 0).empty(); }
    // Waits until the running reliable-UDP attempt of gid is connected on this client's side.
    bool attemptConnected(const char* gid) {
        for (int i = 0; i < 1000; ++i) {
            bool connected = false;
            onScheduler([&] {
                sp<PreConnectTask> t = helper->taskOf(gid);
                connected = t != nullptr && t->connection != nullptr && t->connection->waitConnected(0) == 0;
            });
            if (connected)
                return true;
            usleep(10000);
        }
        return false;
    }
    // Lets the next connection check find the attempt of gid connected; the task then succeeds.
    void checkFindsItConnected(const char* gid) {
        ASSERT_TRUE(attemptConnected(gid));
        advance(100 * kMs);
        ASSERT_EQ(results.waitFor(1), std::vector<std::string>{std::string(gid) + ":0"});
    }
    // Checks the UDP way stored in the device; gives its socket (null when none is stored).
    static sp<Connection1> expectStored(const sp<TunlDevice>& d, uint32_t mode, const char* address, uint16_t port) {
        sp<Connection1> carrier;
        uint32_t storedMode = 0;
        char at[32] = {};
        uint16_t storedPort = 0;
        EXPECT_TRUE(d->haveUDPPreConnectRs(carrier, storedMode, at, sizeof(at), storedPort));
        EXPECT_EQ(storedMode, mode);
        EXPECT_STREQ(at, address);
        EXPECT_EQ(storedPort, port);
        return carrier;
    }
    // The device's own punch packet from host to the punch socket at client, after the punch
    // request reached the relay server.
    void devicePunches(Host& host, const sockaddr_in& client) {
        ASSERT_FALSE(relay.next(ofType(PunchHelper::kPunchRequest)).empty()) << "no punch request";
        host.sendTo(client, punchPacket());
    }

    Host relay{"127.0.0.1"};
    std::unique_ptr<ManualTimers> timers;
};

// Both sides behind one external address: the local address first (mode 8) over a new UDP socket,
// kept with the device once the device accepts.
TEST_F(PreConnectLadderTest, SameExternalAddressConnectsToTheLocalAddress) {
    SctDevice camera("127.0.0.2");
    sp<TunlDevice> d = device("SCT-LOCAL-1", 0, 2, 0, relay.port);
    doTask(d);
    const sockaddr_in client =
        answerQuery("SCT-LOCAL-1", {"127.0.0.5", 0, "127.0.0.5", 4000, "127.0.0.2", camera.port});
    const int id = camera.accept();
    ASSERT_GT(id, 0) << "no reliable-UDP connect to the local address";
    EXPECT_EQ(where("SCT-LOCAL-1"), std::make_pair(int(kStepLocalSct), uint32_t(kModeLocalSct)));
    EXPECT_EQ(budget("SCT-LOCAL-1"), 5000);
    ASSERT_NO_FATAL_FAILURE(checkFindsItConnected("SCT-LOCAL-1"));

    const sp<Connection1> carrier = expectStored(d, kModeLocalSct, "127.0.0.2", camera.port);
    ASSERT_NE(carrier, nullptr);
    EXPECT_NE(carrier->getLocalPort(), ntohs(client.sin_port)) << "a socket of its own, not the punch socket";
    EXPECT_TRUE(relay.next(ofType(PunchHelper::kPunchRequest), 0).empty()) << "no punching";
    EXPECT_EQ(timers->pending(), 0u);
    EXPECT_TRUE(sctReleased(carrier->getLocalPort())) << "the proving connection lets go of the kept socket";
}

// The whole ladder: the local address refuses reliable UDP, the hole punched in mode 1 carries no
// reliable UDP either, and the hole punched in mode 2 to another device address does; each failed
// rung is marked, and the punched socket itself is kept for the data channel.
TEST_F(PreConnectLadderTest, RungsAreTriedInOrderUntilOneConnects) {
    Host local("127.0.0.2");       // the device's local address, no reliable UDP there
    Host silent("127.0.0.3");      // answers punching, but not reliable UDP
    SctDevice camera("127.0.0.4"); // answers punching and reliable UDP
    const char* gid = "SCT-LADDER-1";
    sp<TunlDevice> d = device(gid, 0, 2, 0, relay.port);
    doTask(d);
    const sockaddr_in first = answerQuery(gid, {"127.0.0.3", 0, "127.0.0.3", silent.port, "127.0.0.2", local.port});
    ASSERT_FALSE(local.next(sctHandshake).empty()) << "reliable UDP to the local address first";
    EXPECT_EQ(where(gid), std::make_pair(int(kStepLocalSct), uint32_t(kModeLocalSct)));

    advance(5000 * kMs);
    EXPECT_EQ(where(gid).first, kStepLocalSct) << "the budget of 5 s is not spent yet";
    advance(100 * kMs);
    EXPECT_FALSE(d->enableConnMode(kModeLocalSct));
    EXPECT_EQ(where(gid), std::make_pair(int(kStepPunch1), uint32_t(kModePunch1)));
    Bytes direct = silent.next(ofType(PunchHelper::kPunchPacket));
    ASSERT_EQ(direct.size(), 76u) << "mode 1 sends straight to the device first";
    EXPECT_EQ(textAt(direct, 4, 32), gid);
    devicePunches(silent, first);
    ASSERT_FALSE(silent.next(sctHandshake).empty()) << "reliable UDP through the punched hole";
    EXPECT_EQ(budget(gid), 10000) << "the device's own packet came";

    advance(10000 * kMs);
    EXPECT_EQ(where(gid).first, kStepPunch1);
    advance(100 * kMs);
    EXPECT_FALSE(d->enableConnMode(kModePunch1));
    EXPECT_EQ(where(gid).first, kStepQuery2);
    // A same-external-address reply again: the local address was considered once already.
    const sockaddr_in second = answerQuery(gid, {"127.0.0.4", 0, "127.0.0.4", camera.port, "127.0.0.2", local.port});
    EXPECT_NE(second.sin_port, first.sin_port) << "a new punch helper with a new socket";
    devicePunches(camera, second);
    ASSERT_GT(camera.accept(), 0);
    EXPECT_EQ(where(gid), std::make_pair(int(kStepPunch2), uint32_t(kModePunch2)));
    ASSERT_NO_FATAL_FAILURE(checkFindsItConnected(gid));

    const sp<Connection1> carrier = expectStored(d, kModePunch2, "127.0.0.4", camera.port);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->getLocalPort(), ntohs(second.sin_port)) << "the punched socket is kept";
    EXPECT_TRUE(d->enableConnMode(kModePunch2));
    EXPECT_GT(d->getLastConnectedTime(), 0);
    EXPECT_TRUE(sctReleased(carrier->getLocalPort())) << "the proving connection lets go of the kept socket";
}

class PreConnectWaitTest : public PreConnectLadderTest {
protected:
    // Takes the device's task through two punched holes that carry no reliable UDP, up to the
    // wait after the second.
    void reachTheWait(const char* gid) {
        dev = device(gid, 0, 2, 0, relay.port);
        doTask(dev);
        const Rendezvous r{"127.0.0.1", 0, "127.0.0.3", silent.port, "127.0.0.2", 4000};
        devicePunches(silent, answerQuery(gid, r));
        ASSERT_FALSE(silent.next(sctHandshake).empty());
        advance(10100 * kMs);
        ASSERT_EQ(where(gid).first, kStepQuery2);
        devicePunches(silent, answerQuery(gid, r));
        ASSERT_FALSE(silent.next(sctHandshake).empty());
        ASSERT_EQ(where(gid), std::make_pair(int(kStepPunch2), uint32_t(kModePunch2)));
        advance(10100 * kMs);
        ASSERT_EQ(where(gid).first, kStepPunch2) << "the failure on this rung only waits";
        EXPECT_FALSE(dev->enableConnMode(kModePunch1));
        EXPECT_TRUE(dev->enableConnMode(kModePunch2));
    }
    Host silent{"127.0.0.3"};
    sp<TunlDevice> dev;
};

TEST_F(PreConnectWaitTest, ThirdServerQueryComesOnlyAfterTheWait) {
    const char* gid = "SCT-WAIT-1";
    ASSERT_NO_FATAL_FAILURE(reachTheWait(gid));
    ASSERT_EQ(timers->pending(), 1u);
    EXPECT_EQ(timers->nextIn(), 60000 * kMs);
    advance(60000 * kMs - 1);
    EXPECT_FALSE(queryWaiting()) << "no query before the wait is over";
    EXPECT_EQ(where(gid).first, kStepPunch2);
    advance(1);
    const sockaddr_in third = answerQuery(gid, {"127.0.0.1", 0, "127.0.0.3", silent.port, "127.0.0.2", 4000});
    ASSERT_NE(third.sin_port, 0) << "the third query follows the wait";
    EXPECT_EQ(timers->pending(), 0u) << "the wait's timer is spent";

    // Punching in mode 3 works, reliable UDP does not: the last rung fails and ends the task.
    devicePunches(silent, third);
    ASSERT_FALSE(silent.next(sctHandshake).empty());
    EXPECT_EQ(where(gid), std::make_pair(int(kStepPunch3), uint32_t(kModePunch2)));
    advance(10100 * kMs);
    ASSERT_EQ(results.waitFor(1), std::vector<std::string>{std::string(gid) + ":-5"});
    EXPECT_EQ(where(gid).first, -1);
    EXPECT_FALSE(dev->enableConnMode(kModePunch2));
    EXPECT_FALSE(dev->enableConnMode(kModePunch1)) << "modes found unusable stay marked";
    EXPECT_TRUE(dev->enableConnMode(kModeLocalSct)) << "never tried: the device is elsewhere";
    sp<Connection1> none;
    EXPECT_FALSE(dev->haveUDPPreConnection(none));
}

TEST_F(PreConnectWaitTest, StopDuringTheWaitCancelsIt) {
    const char* gid = "SCT-WAIT-2";
    ASSERT_NO_FATAL_FAILURE(reachTheWait(gid));
    onScheduler([this] { helper->stop(); });
    EXPECT_EQ(timers->pending(), 0u);
    advance(60000 * kMs);
    EXPECT_FALSE(queryWaiting());
    EXPECT_TRUE(results.items().empty()) << "a dropped task is not completed";
}

// What the punch helper reports on the first punching rung: the device's own packet gives the
// reliable-UDP attempt 10 s, the server's punch reply alone 5 s, and nothing at all ends the task.
TEST_F(PreConnectWaitTest, PunchOutcomeDecidesTheBudget) {
    struct Case {
        const char* gid;
        int kind;
        int budgetMs; // -1: the task ends at once
    } cases[] = {{"KIND-1", 1, 10000}, {"KIND-2", 2, 5000}, {"KIND-NONE", -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gid);
        const size_t before = results.items().size();
        sp<TunlDevice> d = device(c.gid, 0, 2, 0, relay.port);
        doTask(d);
        answerQuery(c.gid, {"127.0.0.1", 0, "127.0.0.3", silent.port, "127.0.0.2", 4000});
        ASSERT_FALSE(relay.next(ofType(PunchHelper::kPunchRequest)).empty());
        onScheduler([&] {
            sp<Connection1> hole;
            if (c.kind > 0) {
                hole = new Connection1(service->envir(), 5);
                ASSERT_GE(hole->openConnection(0), 0);
            }
            helper->onPunchResponse(c.gid, c.kind, hole, c.kind > 0 ? "127.0.0.3" : "", c.kind > 0 ? silent.port : 0);
        });
        if (c.budgetMs < 0) {
            std::vector<std::string> got = results.waitFor(before + 1);
            ASSERT_EQ(got.size(), before + 1);
            EXPECT_EQ(got.back(), std::string(c.gid) + ":-5");
            EXPECT_EQ(where(c.gid).first, -1);
            EXPECT_TRUE(d->enableConnMode(kModePunch1)) << "no attempt, nothing marked";
            continue;
        }
        EXPECT_EQ(budget(c.gid), c.budgetMs);
        ASSERT_FALSE(silent.next(sctHandshake).empty()) << "reliable UDP over the punched socket";
        advance(c.budgetMs * kMs);
        EXPECT_EQ(where(c.gid).first, kStepPunch1);
        advance(100 * kMs);
        EXPECT_EQ(where(c.gid).first, kStepQuery2);
        EXPECT_FALSE(d->enableConnMode(kModePunch1));
        onScheduler([&] { helper->stopTasks(); });
    }
}

// A server query that gives up, a server reply that leaves nothing to punch towards, or one whose
// local address cannot be connected to, ends the task with -5; results for a device without a task
// change nothing.
TEST_F(PreConnectLadderTest, HopelessServerAnswersEndTheTask) {
    const Rendezvous noPorts{"127.0.0.9", 0, "127.0.0.9", 0, "", 0};
    const Rendezvous badLocal{"127.0.0.9", 0, "127.0.0.9", 4000, "camera.local", 9000};
    struct Case {
        const char* gid;
        const Rendezvous* reply; // null: the query gives up
    } cases[] = {{"SVR-GAVE-UP", nullptr}, {"SVR-NO-PORTS", &noPorts}, {"SVR-BAD-LOCAL", &badLocal}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gid);
        doTask(device(c.gid, 0, 2, 0, relay.port));
        if (c.reply == nullptr) {
            ASSERT_FALSE(relay.next(ofType(PunchHelper::kServerQuery)).empty());
            onScheduler([&] { helper->onUdpSvrResponse(c.gid, -1); });
        } else {
            answerQuery(c.gid, *c.reply, true);
        }
        expected.push_back(std::string(c.gid) + ":-5");
        EXPECT_EQ(results.waitFor(expected.size()), expected);
        EXPECT_EQ(where(c.gid).first, -1);
    }
    EXPECT_TRUE(relay.next(ofType(PunchHelper::kPunchRequest), 500).empty()) << "nothing punched";

    onScheduler([this] {
        helper->onUdpSvrResponse("NO-TASK", 0);
        sp<Connection1> none;
        helper->onPunchResponse("NO-TASK", 1, none, "127.0.0.3", 9);
    });
    EXPECT_EQ(results.items(), expected);
}

} // namespace
