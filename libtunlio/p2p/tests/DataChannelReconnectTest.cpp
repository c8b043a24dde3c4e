#include "DataChannelTestSupport.h"
#include "ScriptedConnection.h"

#include <gtest/gtest.h>

using namespace vantor;
using vantor_test::EventListener;
using vantor_test::ScriptedConnection;

namespace {

// A reconnectable channel over a relayed TCP connection that drops long after connecting: after
// the 2 s wait the consumer is told at once, as such a connection has no budget to wait on.
TEST(DataChannelReconnectTest, LostRelayedTcpConnectionReconnectsAfterTheWait) {
    sp<DataChannel> channel = DataChannel::Create(nullptr, 3);
    EventListener events;
    channel->setMetaData("gid", "u", "p", 0, 0, 0);
    channel->setReconnectable(true);
    channel->setDataChannelListener(&events);
    sp<ScriptedConnection> conn = new ScriptedConnection;
    DataChannelTestAccess::connect(channel, conn);
    DataChannelTestAccess::setFlowMode(channel, kModeFwdTcp);
    conn->breakNow();
    DataChannelTestAccess::startReading(channel, 600000000, 40000000);
    EXPECT_EQ(events.waitFor(1), (std::vector<std::string>{"reconnecting"}));
    EXPECT_TRUE(conn->disconnected());
    channel->stop();
}

} // namespace
