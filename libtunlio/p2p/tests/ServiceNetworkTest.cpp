// Network changes wait out the one-second gap after the service started.
#include "ServiceDoubles.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantor;
using namespace vantor::testing_doubles;

namespace {

TEST_F(ServiceTest, LosingTheNetworkReportsEveryDeviceAndDropsPreconnections) {
    EXPECT_EQ(flowNotice("dev-a").second, 2);
    EXPECT_EQ(flowNotice("dev-b").second, 2);
    sp<TunlDevice> a;
    service->connect2(a, "dev-a", false);
    a->setUDPPreConnectRs(new Connection1(service->envir(), 9), kModePunch1, "10.0.0.20", 7000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    const size_t before = listener->take().size();
    EXPECT_EQ(service->networkChangeTo(-1, false), 0);
    ASSERT_TRUE(listener->waitFor(before + 2));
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

} // namespace
