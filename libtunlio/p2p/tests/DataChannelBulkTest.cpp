// Bulk data through a data channel over reliable UDP: the consumer's bytes go to a device that
// echoes them, and every byte comes back in order, over the LAN way and over a stored carrier.
#include "DataChannelFlowFixture.h"
#include "DataChannelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vantor;
using dchan_test::Bytes;
using dchan_test::ChannelFlowTest;
using dchan_test::SctDevice;

namespace {

// A way to the device and the size of the consumer's sends.
struct BulkCase : dchan_test::NamedRow {
    uint32_t mode;
    size_t piece;
};

struct ChannelBulkTest : ChannelFlowTest, ::testing::WithParamInterface<BulkCase> {};

constexpr size_t kTotal = 5 * 1024 * 1024;

TEST_P(ChannelBulkTest, EchoedBytesComeBackExactly) {
    const BulkCase c = GetParam();
    onlineDevice();
    SctDevice peer;
    if (c.mode == kModeLanSct) {
        inLan(peer);
        device->setNextFlow(kFlowBrinSvr);
    } else {
        udpPreconnected(c.mode, peer);
    }
    events.rawEvents = false;
    open();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_EQ(events.waitFor(2).size(), 2u);

    // The device sends back each message as it arrives.
    std::atomic<bool> echoFailed{false};
    std::thread echo([&] {
        for (size_t done = 0; done < kTotal;) {
            Bytes message;
            const size_t n = std::min(c.piece, kTotal - done);
            if (!peer.read(message, n) || !peer.send(message)) {
                echoFailed = true;
                return;
            }
            done += n;
        }
    });
    const Bytes data = dchan_test::pattern(kTotal, 29);
    const bool sent = dchan_test::sendAll(channel, data, c.piece);
    Bytes got;
    for (int i = 0; i < 6 && got.size() < kTotal && !echoFailed; ++i)
        got = events.waitReceived(kTotal);
    echo.join();
    EXPECT_TRUE(sent);
    EXPECT_FALSE(echoFailed);
    ASSERT_EQ(got.size(), kTotal);
    EXPECT_TRUE(got == data) << "echoed bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Ways, ChannelBulkTest,
                         ::testing::Values(BulkCase{{"LanAddress16K"}, kModeLanSct, 16384},
                                           BulkCase{{"LanAddress64K"}, kModeLanSct, 65536},
                                           BulkCase{{"StoredCarrier16K"}, kModeLocalSct, 16384},
                                           BulkCase{{"StoredCarrier64K"}, kModeLocalSct, 65536}),
                         dchan_test::rowName<BulkCase>);

} // namespace
