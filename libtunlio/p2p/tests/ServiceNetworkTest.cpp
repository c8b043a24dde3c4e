// Network changes wait out the one-second gap after the service started.
#include "DiscoveryTestSupport.h"
#include "ServiceDoubles.h"

#include "vantor/DNSResolver.h"
#include "vantor/NetEnvironment.h"
#include "vantor/TunlLBSHandler.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantor;
using namespace vantor::testing_doubles;

namespace {

// Both devices are online when the network type becomes -1. Each must then be told -5400, the
// stored UDP connection must go, and the search, the servers' tasks, preconnecting and the hole
// keeper must each be stopped once.
TEST_F(ServiceTest, LosingTheNetworkReportsEveryDeviceAndDropsPreconnections) {
    EXPECT_EQ(flowNotice("dev-a").second, 2);
    EXPECT_EQ(flowNotice("dev-b").second, 2);
    sp<TunlDevice> a;
    // The gid is already known, so this only fetches its device object.
    service->connect2(a, "dev-a", false);
    a->setUDPPreConnectRs(new Connection1(service->envir(), 9), kModePunch1, "10.0.0.20", 7000);
    // Without this wait the change below would be refused with -2.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    const size_t before = listener->take().size();
    EXPECT_EQ(service->networkChangeTo(-1, false), 0);
    ASSERT_TRUE(listener->waitFor(before + 2));
    // The notices are expected in the order in which the devices were added.
    const auto notices = listener->take();
    EXPECT_EQ(notices[before], (std::pair<std::string, int>("dev-a", -5400)));
    EXPECT_EQ(notices[before + 1], (std::pair<std::string, int>("dev-b", -5400)));
    EXPECT_FALSE(a->haveUDPConnection());
    EXPECT_EQ(script.count("search.stop"), 1u);
    EXPECT_EQ(script.count("lbs.stopTasks"), 1u);
    EXPECT_EQ(script.count("relay.stopTasks"), 1u);
    EXPECT_EQ(script.count("pre.stopTasks"), 1u);
    EXPECT_EQ(script.count("keeper.stop"), 1u);
    EXPECT_EQ(service->networkChangeTo(1, true), -2) << "within a second of the last update";
}

// The production components, with a name server on loopback that never answers.
TEST(ServiceResolutionTest, ANetworkChangeWhileTheLocationServerIsResolvedLeavesDevicesFindable) {
    discovery_test::UdpPeer nameserver;
    // These settings belong to the classes, not to a service, so they are made before the service
    // exists and starts resolving.
    NetEnvironment::setNameserver("127.0.0.1");
    DNSResolver::setNameserverPort(nameserver.port);
    TunlLBSHandler::setServerHost("location.example");
    sp<Listener> listener = new Listener;
    sp<TunlService> service = TunlService::Create(listener);
    ASSERT_NE(service, nullptr);
    // No Factory runs here to set it, and the listener's lock probe needs it.
    gService = service.get();
    service->setNetworkType(0, false); // no LAN search on the host's network
    ASSERT_EQ(service->start(), 0);
    // The query's arrival proves that the resolution is pending when the network changes.
    ASSERT_FALSE(nameserver.receive(5000).empty()) << "the location server's name is being resolved";

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(service->networkChangeTo(0, false), 0);
    // Gives the change time to be handled before the device is added.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(service->addGID("dev-after-change", nullptr, 0, 0), 0);
    EXPECT_FALSE(nameserver.receive(5000).empty()) << "the name is resolved again";
    // The name server stays silent: the device is answered when the resolution gives up (20 s).
    ASSERT_TRUE(listener->waitFor(1, 25)) << "the device was never answered";
    EXPECT_EQ(listener->take().front(), (std::pair<std::string, int>("dev-after-change", -5400)));
    service->stop();
    gService = nullptr;
}

} // namespace
