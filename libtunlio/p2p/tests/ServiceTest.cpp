/*
 * Runs device flows through the service with scripted doubles and checks the codes the listener
 * receives, the calls the doubles logged and the state left on the device. A test writes its
 * answers into the script under the mutex, adds a gid and waits for the notice; work that goes on
 * after the notice is awaited with drain(). The log counts show which servers were asked, so a
 * skipped or repeated query is caught even when the notice is the same. The periodic tests replace
 * both clock and timers, so that minutes pass by explicit steps on the scheduler thread.
 */
#include "ManualTimers.h"
#include "ServiceDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace vantor;
using namespace vantor::testing_doubles;

namespace {

TEST(ServiceLifeTest, StartRulesAndDefaultFactory) {
    {
        // Lives only in this block, so the production service is released before the one with
        // doubles is created.
        sp<TunlService> real = TunlService::Create(new Listener);
        // Not started: LAN search would broadcast on the host's network.
        ASSERT_NE(real, nullptr) << "the production components are the default";
        EXPECT_NE(real->getNetEnvironment(), nullptr);
        EXPECT_NE(real->getDNSResolver(), nullptr);
    }
    Script script;
    sp<Listener> listener = new Listener;
    sp<TunlService> service = TunlService::Create(listener, new Factory(&script));
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->networkChangeTo(1, true), -1) << "not started";
    EXPECT_EQ(service->start(), 0);
    // A second start is not an error: 1 says the service was already running, while -1 is kept for
    // one that can no longer start.
    EXPECT_EQ(service->start(), 1);
    EXPECT_TRUE(service->started());
    EXPECT_EQ(service->stop(), 0);
    EXPECT_EQ(service->start(), -1) << "a stopped service stays stopped";
    // Cleared by hand because this test does not use the fixture.
    gService = nullptr;
}

TEST_F(ServiceTest, OnlineDeviceIsReportedPreconnectedAndKept) {
    EXPECT_EQ(flowNotice("dev1"), (std::pair<std::string, int>("dev1", 2)));
    // A drain waits only for what was posted before it. The steps after the notice post further
    // tasks, and the second drain covers those.
    drain();
    drain();
    EXPECT_EQ(script.count("lbs.start"), 1u);
    EXPECT_EQ(script.count("search.start"), 1u) << "network type 1 runs LAN search";
    EXPECT_EQ(script.count("search:dev1"), 2u) << "LAN search with the location query and before the relay";
    EXPECT_EQ(script.count("lbs:dev1"), 1u);
    EXPECT_EQ(script.count("relay:10.0.0.9:dev1"), 1u);
    EXPECT_EQ(script.count("pre:dev1"), 1u);
    EXPECT_EQ(script.count("keeper.start"), 1u);
    EXPECT_EQ(script.count("relay.start:10.0.0.9"), 1u);

    // The return value tells the cases apart: 0 for a new gid, 1 for a known one and -1 for an
    // empty or null one.
    EXPECT_EQ(service->addGID("dev1", nullptr, 0, 0), 1);
    EXPECT_EQ(service->addGID("", nullptr, 0, 0), -1);
    EXPECT_EQ(service->addGID(nullptr, nullptr, 0, 0), -1);
    // Gives a wrongly queued flow the chance to show up in the log before the count is read.
    drain();
    EXPECT_EQ(script.count("lbs:dev1"), 1u) << "a known gid queues nothing";

    // Room for the longest dotted address, 15 characters, and its terminator.
    char brin[16];
    EXPECT_EQ(service->getOneOfBrin(brin, sizeof(brin)), 0);
    EXPECT_STREQ(brin, "10.0.0.9");

    const size_t before = listener->take().size();
    {
        // The device joins the LAN only after its flow has reported 2, so the next look at the
        // states reports 3. A device that is in the LAN during its flow gets 1 instead, as the
        // outcome table shows.
        std::lock_guard<std::mutex> g(script.m);
        script.inLan.insert("dev1");
    }
    service->lookUpState();
    ASSERT_TRUE(listener->waitFor(before + 1));
    EXPECT_EQ(listener->take().back(), (std::pair<std::string, int>("dev1", 3)));
}

// Each row is one flow on a gid of its own. Relay status 2 gives -2, 7 gives -5 and 1 gives -5299.
// Being in the LAN turns both an online and an offline answer into 1, but does not hide a failed
// location query, which stays -1.
TEST_F(ServiceTest, FlowOutcomeTable) {
    struct Case {
        const char* gid;
        int lbsResult;
        const char* brin;
        // Statuses the relay double hands out in turn; with an empty list it would answer 0,
        // meaning online.
        std::vector<int> relay;
        bool inLan;
        int notice;
    } cases[] = {
        {"offline", 0, "10.0.0.9", {2}, false, -2},
        {"svrerr", 0, "10.0.0.9", {7}, false, -5},
        {"notthere", 0, "10.0.0.9", {1}, false, -5299},
        {"lbsfail", -1, "", {}, false, -1},
        {"lbsfail-lan", -1, "", {}, true, -1},
        {"norecord", 0, "", {}, false, -1},
        {"online-lan", 0, "10.0.0.9", {0}, true, 1},
        {"offline-lan", 0, "10.0.0.9", {2}, true, 1},
        // A relay step that fails without a code of its own is a server error, never 0 ("all well").
        {"relay-silent", 0, "10.0.0.9", {}, false, -5},
    };
    {
        std::lock_guard<std::mutex> g(script.m);
        script.relayFailsWithoutCode.insert("relay-silent");
    }
    // The rows share one service, and flowNotice expects addGID to return 0, so no gid may appear
    // twice.
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> g(script.m);
            script.lbs[c.gid] = Script::Lbs{c.lbsResult, c.brin};
            script.relayStatus[c.gid] = c.relay;
            if (c.inLan)
                script.inLan.insert(c.gid);
        }
        EXPECT_EQ(flowNotice(c.gid), (std::pair<std::string, int>(c.gid, c.notice))) << c.gid;
    }
    // Looks at the states of all finished devices once more. The loop then covers the whole
    // history, because take() returns the notices of the rows as well.
    service->lookUpState();
    drain();
    for (const auto& notice : listener->take())
        EXPECT_NE(notice.second, 0) << notice.first;
}

TEST_F(ServiceTest, ExplicitRelayAskedFirstThenLocationWhenNotThere) {
    {
        std::lock_guard<std::mutex> g(script.m);
        script.relayStatus["dev2"] = {1, 1};
        script.lbs["dev2"] = Script::Lbs{0, "10.0.0.9"};
    }
    // Not there before any location query: the location server is asked, then the relay again.
    EXPECT_EQ(flowNotice("dev2", "10.0.0.8", 6000), (std::pair<std::string, int>("dev2", -5299)));
    EXPECT_EQ(script.count("relay:10.0.0.8:dev2"), 1u);
    EXPECT_EQ(script.count("lbs:dev2"), 1u);
    EXPECT_EQ(script.count("relay:10.0.0.9:dev2"), 1u);

    // A relay given by host name is left to the location server: the flow begins with LAN search.
    EXPECT_EQ(flowNotice("dev3", "relay.example", 6000).second, 2);
    EXPECT_EQ(script.count("search:dev3"), 2u);
    EXPECT_EQ(script.count("lbs:dev3"), 1u);
}

TEST_F(ServiceTest, RelayHostNamesResolvedFromCacheOrResolver) {
    {
        std::lock_guard<std::mutex> g(script.m);
        script.lbs["cached"] = Script::Lbs{0, "relay-a.example"};
        script.dnsCache["relay-a.example"] = "10.0.1.1";
        script.lbs["resolved"] = Script::Lbs{0, "relay-b.example"};
        script.dnsAnswer["relay-b.example"] = {0, "10.0.1.2"};
        script.lbs["timeout"] = Script::Lbs{0, "relay-c.example"};
        script.dnsAnswer["relay-c.example"] = {-4, ""};
        script.lbs["failed"] = Script::Lbs{0, "relay-d.example"};
        script.dnsAnswer["relay-d.example"] = {-3, ""};
        // Shares the failing host with the gid "failed", so that the LAN entry is the only
        // difference between the two.
        script.lbs["failed-lan"] = Script::Lbs{0, "relay-d.example"};
        script.inLan.insert("failed-lan");
    }
    EXPECT_EQ(flowNotice("cached").second, 2);
    EXPECT_EQ(script.count("dns:relay-a.example"), 0u) << "a cached name skips the resolver";
    EXPECT_EQ(script.count("relay:10.0.1.1:cached"), 1u);
    EXPECT_EQ(flowNotice("resolved").second, 2);
    EXPECT_EQ(script.count("relay:10.0.1.2:resolved"), 1u);
    // The resolver's -4 reaches the listener as -5400 and its -3 as -5303, which keeps a time-out
    // distinguishable from other failures.
    EXPECT_EQ(flowNotice("timeout").second, -5400);
    EXPECT_EQ(flowNotice("failed").second, -5303);
    EXPECT_EQ(flowNotice("failed-lan").second, 1) << "a device in the LAN is reported as such";
}

TEST_F(ServiceTest, DataChannelRequestsAndStateChanges) {
    sp<TunlDevice> device;
    EXPECT_EQ(service->connect2(device, "", false), -1);
    EXPECT_EQ(service->connect2(device, "chan", true), 0);
    ASSERT_TRUE(listener->waitFor(1));
    // Both connect2 calls in this test add a client, whatever their last argument, and
    // disconnecting takes one away: 1, 2 and then 1 again.
    EXPECT_EQ(device->getClientCount(), 1);
    drain();
    drain();
    EXPECT_EQ(device->getCurrentFlow(), kFlowPreconnected);
    sp<TunlDevice> same;
    EXPECT_EQ(service->connect2(same, "chan", false), 1);
    EXPECT_EQ(same, device);
    EXPECT_EQ(device->getClientCount(), 2);
    drain();
    EXPECT_EQ(script.count("lbs:chan"), 1u) << "a preconnected device keeps its flow";
    service->disconnecting(device);
    EXPECT_EQ(device->getClientCount(), 1);

    // The code goes both to the listener and into the device's error code.
    service->stateChanged(device, 5530);
    ASSERT_TRUE(listener->waitFor(2));
    EXPECT_EQ(listener->take().back().second, 5530);
    EXPECT_EQ(device->getErrCode(), 5530);

    sp<DeviceTask> test;
    EXPECT_EQ(service->doTest(test, "chan"), 0) << "a finished flow is tested again";
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->getType(), kTaskTest);
    // A test flow ends in a notice like any other; it is the third after the first flow and the
    // state change.
    ASSERT_TRUE(listener->waitFor(3));
    EXPECT_EQ(script.count("lbs:chan"), 2u);
    EXPECT_EQ(service->doTest(test, nullptr), -1);
}

// The periodic update on a clock of the test's own. An update of the device states shows as a LAN
// search window (the network type is 1); the refresh 3 s later queues flows again.
class PeriodicUpdateTest : public ServiceTest {
protected:
    // Left empty because timers and clock must be put in between Create and start; each test calls
    // startWith with its own interval instead.
    void SetUp() override {}
    void startWith(int intervalMs) {
        listener = new Listener;
        service = TunlService::Create(listener, new Factory(&script));
        ASSERT_NE(service, nullptr);
        // Built on the service's own task scheduler, so it can only be made once the service
        // exists.
        timers.reset(new discovery_test::ManualTimers(service->envir()->taskScheduler()));
        service->setTimerScheduler(timers.get());
        service->setClock([this] { return timers->now(); });
        service->setStatusAutoUpdate(true, intervalMs);
        ASSERT_EQ(service->start(), 0);
        // Lets the tasks posted by start() run before a test moves the clock.
        drain();
    }
    void advance(int64_t us) {
        // The reference captures are valid because onScheduler returns only after the lambda has
        // run.
        onScheduler([&] { timers->advance(us); });
        drain(); // what the timers posted
    }
    void TearDown() override {
        // The base class stops and releases the service first, since the service holds a plain
        // pointer to the timers.
        ServiceTest::TearDown();
        timers.reset();
    }
    std::unique_ptr<discovery_test::ManualTimers> timers;
};

TEST_F(PeriodicUpdateTest, EveryTickOfAMinuteUpdatesAndTheIntervalIsNeverShorter) {
    startWith(1000);
    EXPECT_EQ(flowNotice("dev1").second, 2);
    // The requested 1000 ms are raised to 60 s: nothing may happen at 59999999 us, and the one
    // microsecond added next brings the tick.
    advance(59999999);
    EXPECT_EQ(script.count("window"), 0u) << "the interval is at least a minute";
    advance(1);
    EXPECT_EQ(script.count("window"), 1u);
    EXPECT_EQ(script.serverCalls("dev1"), 2u) << "location and relay server of the first flow";
    advance(3000000);
    // Two calls became three, not four: the relay found by the first flow is kept, so the location
    // server is not asked again.
    EXPECT_EQ(script.serverCalls("dev1"), 3u) << "the refresh asked the relay server again";
    for (int minute = 2; minute <= 4; ++minute) {
        // The clock stands 3 s past the last tick, so 57 s more land exactly on the next one, for
        // example 63 + 57 = 120 s. The 3 s that follow let its refresh run.
        advance(57000000);
        EXPECT_EQ(script.count("window"), size_t(minute));
        advance(3000000);
    }
}

TEST_F(PeriodicUpdateTest, WithFiveMinutesATickUpdatesOnlyWhenTheLastUpdateIsAtLeast200SecondsOld) {
    startWith(300000);
    // Halfway to the first tick. At 300 s this update is 150 s old, under the 200 s limit, so that
    // tick is skipped; at 600 s it is 450 s old and the tick updates.
    advance(150000000);
    ASSERT_EQ(service->networkChangeTo(1, true), 0);
    drain();
    advance(150000000); // the tick at 300 s: the network change updated 150 s ago
    EXPECT_EQ(script.count("window"), 0u);
    advance(300000000); // the tick at 600 s
    EXPECT_EQ(script.count("window"), 1u);
}

TEST_F(PeriodicUpdateTest, APeriodicRefreshQueuesOnlyIdleDevicesOffTheLanWithoutAStoredUdpWay) {
    startWith(60000);
    {
        std::lock_guard<std::mutex> g(script.m);
        // The only flow here that fails; it has no preconnection to keep and must still be queued
        // again.
        script.lbs["ended"].result = -1;
        script.inLan.insert("in-lan");
    }
    for (const char* gid : {"ended", "preconnected", "with-client", "with-udp", "in-lan"})
        EXPECT_NE(flowNotice(gid).second, 0) << gid;
    sp<TunlDevice> client;
    // Returns 1 for the known gid and leaves the device with one client, which keeps it out of the
    // refresh.
    EXPECT_EQ(service->connect2(client, "with-client", false), 1);
    deviceOf("with-udp")->setUDPPreConnectRs(new Connection1(service->envir(), 9), kModePunch1, "10.0.0.20", 7000);
    drain();
    // Baseline taken after the first flows, so only calls caused by the refresh are compared.
    std::map<std::string, size_t> before;
    for (const char* gid : {"ended", "preconnected", "with-client", "with-udp", "in-lan"})
        before[gid] = script.serverCalls(gid);
    // The first step reaches the tick, the second the refresh 3 s after it.
    advance(60000000);
    advance(3000000);
    std::map<std::string, size_t> queued;
    for (const auto& [gid, calls] : before)
        queued[gid] = script.serverCalls(gid) - calls;
    // A queued flow makes one server call here: "ended" fails at the location server again, and
    // "preconnected" goes straight to its known relay.
    EXPECT_EQ(queued, (std::map<std::string, size_t>{
                          {"ended", 1}, {"preconnected", 1}, {"with-client", 0}, {"with-udp", 0}, {"in-lan", 0}}));
}

TEST_F(ServiceTest, NetworkChangesWithinASecondAreIgnoredButTakeTheType) {
    // The fixture has only just started the service, so the change falls inside the gap. It is
    // refused with -2, yet the type and the punch flag still reach the net environment.
    EXPECT_EQ(service->networkChangeTo(-1, true), -2);
    // Released at the end of the test body, before TearDown stops the service and the doubles log
    // through the same mutex.
    std::lock_guard<std::mutex> g(script.m);
    EXPECT_EQ(script.netType, -1);
    EXPECT_TRUE(script.mayPunch);
}

} // namespace
