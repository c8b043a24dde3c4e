// The consumer's LAN search against a service whose search handler is the real one, sending to a
// fake device on loopback.
#include "DiscoveryTestSupport.h"
#include "ServiceDoubles.h"

#include "vantor/SearchHandler.h"
#include "vantor/TunlSearcher.h"

#include <string.h>

using namespace vantor;
using namespace vantor::testing_doubles;
using namespace discovery_test;

namespace {

// Replaces just the search handler; the other parts of the service still come from the scripted
// doubles.
struct RealSearchFactory : Factory {
    using Factory::Factory;
    sp<ISearchHandler> createSearchHandler(TunlService* svc) override { return new SearchHandler(svc); }
};

class Found : public LanSearchListener {
public:
    // Both callbacks add to one list, so a test can check that "finished" comes after the devices.
    Collector<std::string> events;
    void onDeviceFound(const char* gid, sp<LanDevice>& d) override {
        events.add(std::string(gid) + "@" + d->mAddress + ":" + std::to_string(d->mPrimaryPort));
    }
    void onSearchFinished() override { events.add("finished"); }
};

// Answers every request with its device id until stopped.
struct FakeDevice {
    // The socket and the quit flag are declared before the thread because members are initialised
    // in that order and the thread uses both as soon as it starts.
    UdpPeer socket;
    std::atomic<bool> quit{false};
    std::thread thread{[this] {
        while (!quit) {
            sockaddr_in from{};
            // The 50 ms limit lets the loop look at quit again even when no request arrives, which
            // keeps the join in the destructor short.
            if (socket.receive(50, &from).empty())
                continue;
            // A little-endian TLV header: tag 0xA008 and length 68, which with the 4 header bytes
            // makes the 72-byte reply. The id starts at offset 4 and the port, low byte first, at
            // offset 36.
            Bytes reply{0x08, 0xA0, 68, 0};
            reply.resize(72, 0);
            memcpy(reply.data() + 4, "SEARCH-CAM", 10);
            reply[36] = 0x39; // 12345
            reply[37] = 0x30;
            socket.sendTo(from, reply);
        }
    }};
    ~FakeDevice() {
        quit = true;
        thread.join();
    }
};

class TunlSearcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK); }
    void SetUp() override {
        // The fake device's port is known only at run time, so the handler is pointed at it before
        // the service is created and started.
        SearchHandler::setSearchTarget("127.0.0.1", device.socket.port);
        service = TunlService::Create(new Listener, new RealSearchFactory(&script));
        ASSERT_NE(service, nullptr);
        ASSERT_EQ(service->start(), 0);
    }
    // Stopping comes before the members are destroyed, since the service's factory holds a pointer
    // to script.
    void TearDown() override { service->stop(); }

    Script script;
    FakeDevice device;
    sp<TunlService> service;
};

TEST_F(TunlSearcherTest, OneWindowReportsEveryDeviceThenFinishes) {
    sp<Found> listener = new Found;
    sp<TunlSearcher> searcher = new TunlSearcher(service.get(), listener);
    ASSERT_EQ(searcher->start(), 0);
    // A second start during a search succeeds without opening another window, so the list still
    // holds one device and one "finished".
    EXPECT_EQ(searcher->start(), 0) << "already searching";
    const auto events = listener->events.waitFor(2);
    EXPECT_EQ(events, (std::vector<std::string>{"SEARCH-CAM@127.0.0.1:12345", "finished"}));
    searcher->requestExit();
    EXPECT_EQ(searcher->start(), -1) << "exiting is final";
    EXPECT_EQ(searcher->stop(), -1);
}

TEST_F(TunlSearcherTest, StopDuringTheWaitReportsNothing) {
    sp<Found> listener = new Found;
    sp<TunlSearcher> searcher = new TunlSearcher(service.get(), listener);
    // The window is open when stop arrives, so even the "finished" event must be held back.
    ASSERT_EQ(searcher->start(), 0);
    EXPECT_EQ(searcher->stop(), 0);
    usleep(2600000); // past the end of the window it would have reported
    EXPECT_TRUE(listener->events.items().empty());
}

TEST(TunlSearcherOverDoublesTest, AnySearchHandlerOfTheServiceServes) {
    // Declared before the service, so it is destroyed after it; the factory keeps its address.
    Script script;
    {
        std::lock_guard<std::mutex> g(script.m);
        script.inLan = {"CAM-A", "CAM-B"};
    }
    sp<TunlService> service = TunlService::Create(new Listener, new Factory(&script));
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->start(), 0);
    sp<Found> listener = new Found;
    sp<TunlSearcher> searcher = new TunlSearcher(service.get(), listener);
    ASSERT_EQ(searcher->start(), 0);
    EXPECT_EQ(listener->events.waitFor(3),
              (std::vector<std::string>{"CAM-A@10.0.0.30:8000", "CAM-B@10.0.0.30:8000", "finished"}));
    EXPECT_EQ(script.count("window"), 1u) << "a window of its own";
    searcher->requestExit();
    service->stop();
    // The global would otherwise go on referring to this test's service, whose script is a local.
    gService = nullptr;
}

TEST_F(TunlSearcherTest, NoSearchWithoutALan) {
    sp<Found> listener = new Found;
    sp<TunlSearcher> searcher = new TunlSearcher(service.get(), listener);
    // Both a network type of 0 and a negative one count as no LAN, and start refuses with -2,
    // distinct from the -1 given after requestExit.
    for (int type : {0, -1}) {
        {
            std::lock_guard<std::mutex> g(script.m);
            script.netType = type;
        }
        EXPECT_EQ(searcher->start(), -2) << type;
    }
}

} // namespace
