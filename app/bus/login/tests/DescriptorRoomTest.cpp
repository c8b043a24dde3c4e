// Whether logins may begin for the descriptors the process holds against its limit, and the one line
// that says so.
#include "DescriptorRoom.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

void KeepLine(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_lines.push_back(text.toStdString());
}

struct RoomCase {
    const char* name;
    long limit, open;
    int devices;
    int holding; // of them online, being logged in or probed
    bool mayBegin;
    bool counted; // the held descriptors were counted
};

class DescriptorRoomTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(DescriptorRoomTest, LoginsBeginWhileDescriptorsAreToSpare) {
    const RoomCase& c = GetParam();
    bool counted = false;
    DescriptorRoom room([&] { return c.limit; },
                        [&] {
                            counted = true;
                            return c.open;
                        });
    EXPECT_EQ(room.LoginsMayBegin(c.devices, c.holding), c.mayBegin);
    EXPECT_EQ(counted, c.counted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorRoomTest,
    ::testing::Values(RoomCase{"NoLimit", -1, 0, 10000, 10000, true, false},
                      RoomCase{"FarFromTheLimit", 20000, 0, 1000, 1000, true, false},
                      // Many devices, few of them holding anything: nothing is counted.
                      RoomCase{"FewHoldingAmongMany", 20000, 19000, 10000, 3000, true, false},
                      RoomCase{"ManyHolding", 20000, 19000, 10000, 5000, false, true},
                      RoomCase{"NearTheLimitWithRoom", 1024, 300, 2000, 2000, true, true},
                      RoomCase{"AtTheReserve", 1024, 1024 - 128 - 4, 2000, 2000, true, true},
                      RoomCase{"IntoTheReserve", 1024, 1024 - 128 - 3, 2000, 2000, false, true},
                      RoomCase{"SmallLimitKeepsItsReserve", 256, 256 - 64 - 3, 2000, 2000, false, true},
                      RoomCase{"HeldUnknown", 1024, -1, 2000, 2000, true, true}),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// Short of descriptors the log says so once, naming the limit, however often it is asked.
TEST(DescriptorRoom, SaysSoOnceNamingTheLimit) {
    g_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&KeepLine);
    long open = 1000;
    DescriptorRoom room([] { return 1024L; }, [&] { return open; });
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(room.LoginsMayBegin(2000, 2000));
    open = 100;
    EXPECT_TRUE(room.LoginsMayBegin(2000, 2000));
    open = 1000;
    EXPECT_FALSE(room.LoginsMayBegin(2000, 2000));
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines.front().find("may open 1024 files"), std::string::npos) << g_lines.front();
}

} // namespace
