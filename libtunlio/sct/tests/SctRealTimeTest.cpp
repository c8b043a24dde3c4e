// SCT timers in real time: a quiet connection keeps itself alive with keep-alives.
#include "LossyRelay.h"
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sctkit;

TEST(SctRealTime, QuietConnectionSendsKeepAlivesEveryThreeSeconds) {
    ASSERT_EQ(startup(), 1);
    Pair pair;
    ASSERT_TRUE(openServer(pair));
    LossyRelay::Options clean;
    clean.lossPerMille = 0;
    clean.reorderPerMille = 0;
    LossyRelay relay(pair.serverPort, clean);
    ASSERT_TRUE(connectClient(pair, relay.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t before = relay.forwarded();
    std::this_thread::sleep_for(std::chrono::milliseconds(3800));
    // A keep-alive each way (no data means no ACKs either), and the quiet connection holds.
    EXPECT_GE(relay.forwarded() - before, 2u);
    EXPECT_EQ(stateOf(pair.client), SCT_STATE_CONNECTED);
    EXPECT_EQ(stateOf(pair.server), SCT_STATE_CONNECTED);
    closePair(pair);
}
