// 20 MB through a relay that loses 5 % of the datagrams and delays (and so reorders) the rest.
#include "LossyRelay.h"
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sctkit;

TEST(SctLossy, TwentyMegabytesCrossALossyReorderingRelayExactly) {
    ASSERT_EQ(startup(), 1);
    Pair pair;
    ASSERT_TRUE(openServer(pair));
    LossyRelay relay(pair.serverPort, LossyRelay::Options());
    ASSERT_TRUE(connectClient(pair, relay.port(), 800));

    constexpr int kMessage = 65536;
    // 20 MiB in messages of 64 KiB makes 320 messages.
    constexpr int kMessages = 20 * 1024 * 1024 / kMessage;
    // The expected byte follows from message number and offset alone, so both threads compute it
    // without sharing data. i * 31 repeats every 256 bytes; adding i >> 11 shifts the pattern
    // every 2048 bytes, so data put at the wrong offset is more likely to show.
    auto byteAt = [](int message, int i) { return char((message * 7919 + i * 31 + (i >> 11)) & 0xff); };
    // Sending needs its own thread: the window of 800 packets holds about 1.1 MB, so the sender
    // soon depends on the loop below taking messages out.
    std::thread sender([&] {
        std::vector<char> m(kMessage);
        for (int n = 0; n < kMessages; ++n) {
            for (int i = 0; i < kMessage; ++i)
                m[size_t(i)] = byteAt(n, i);
            ASSERT_EQ(SCTSendTimeOut(pair.client, m.data(), kMessage, 60000), kMessage) << n;
        }
    });
    std::vector<char> buffer(kMessage);
    int64_t mismatches = 0;
    for (int n = 0; n < kMessages; ++n) {
        ASSERT_EQ(SCTRecvTimeOut(pair.server, buffer.data(), kMessage, 60000), kMessage) << "message " << n;
        for (int i = 0; i < kMessage; ++i)
            mismatches += buffer[size_t(i)] != byteAt(n, i);
    }
    sender.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(relay.dropped(), 0u); // the relay did lose datagrams on the way
    closePair(pair);
}
