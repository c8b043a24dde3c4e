// How a new connection comes up to the link's rate: the receiver acknowledges every 10 ms until it
// has measured the arrival speed (the speed-based timer would hold the second ACK back for
// 137 ms), and the sender takes a higher capacity estimate whole until its first loss report,
// after which estimates are smoothed as before. Read from the sockets' own records.
#include "../SctCore.h"
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace sctkit;

namespace {
constexpr uint32_t kAck = 0x80000000u | (2u << 16);
constexpr uint32_t kLoss = 0x80000000u | (3u << 16);
constexpr uint32_t kWhole = 0xC0000000u; // first and last packet of a message

template <typename T> T onSocket(int id, const std::function<T(const SctSocket*)>& read) {
    std::lock_guard<std::mutex> guard(sct_lock());
    const SctSocket* s = sct_instance() ? sl_findsocket(sct_instance(), id) : nullptr;
    return s ? read(s) : T();
}

class SctRamp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(startup(), 1);
        raw = openUdp(&rawPort);
        udp = openUdp();
        ASSERT_TRUE(connectToRawListener(raw, rawPort, udp, link));
    }
    void TearDown() override {
        cleanup();
        close(raw);
        close(udp);
    }
    // An ACK from the raw peer acknowledging the packets before `next`, with room for 1000
    // packets and the given capacity estimate (packets a second).
    void ack(uint32_t serial, int32_t next, int32_t capacity) {
        sendTo(raw, link.sctAddr,
               words({kAck, serial, 0, uint32_t(link.id), uint32_t(next), 0, 0, 1000, 0, uint32_t(capacity)}));
    }
    // Sends one small message and waits until the raw peer has it.
    void sendOne() {
        const char payload[] = "packet";
        ASSERT_GT(SCTSend(link.id, payload, int(sizeof(payload))), 0);
        Datagram d;
        ASSERT_TRUE(receiveData(raw, d, 5000));
    }
    // Waits until the socket's capacity is no longer `before`; the new value (before on time-out).
    int32_t capacityAfter(int32_t before) {
        for (int i = 0; i < 1000; ++i) {
            const int32_t now = onSocket<int32_t>(link.id, [](const SctSocket* s) { return s->capacity; });
            if (now != before)
                return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return before;
    }
    int32_t interval() {
        return onSocket<int32_t>(link.id, [](const SctSocket* s) { return s->sendInterval; });
    }

    int raw = -1, udp = -1;
    uint16_t rawPort = 0;
    RawLink link;
};
} // namespace

TEST_F(SctRamp, UntilTheSpeedIsMeasuredAcksAreTenMillisecondsApart) {
    std::vector<uint8_t> data = words({uint32_t(link.isn), kWhole | 1u, 0, uint32_t(link.id)});
    data.push_back('m');
    sendTo(raw, link.sctAddr, data);
    Datagram d;
    ASSERT_TRUE(receiveControl(raw, 2, d, 5000)) << "the first packet is acknowledged";
    const uint64_t wait = onSocket<uint64_t>(link.id, [](const SctSocket* s) {
        return s->nextAckTime - s->lastAckSentTime;
    });
    EXPECT_EQ(wait, 10 * kMs);
}

TEST_F(SctRamp, HigherEstimatesAreTakenWholeUntilTheFirstLossThenSmoothed) {
    ASSERT_EQ(interval(), 10000000) << "a new connection starts at a packet every 10 ms";
    for (int i = 0; i < 3; ++i)
        sendOne();
    ack(1, link.isn + 1, 1000);
    EXPECT_EQ(capacityAfter(100), 1000);
    EXPECT_EQ(interval(), 1000000);
    ack(2, link.isn + 2, 2000);
    EXPECT_EQ(capacityAfter(1000), 2000);
    ack(3, link.isn + 3, 1200); // lower: smoothed
    EXPECT_EQ(capacityAfter(2000), (1200 + 7 * 2000 + 7) / 8);

    // The next packet is reported lost: from now on a higher estimate is smoothed too.
    const int32_t before = onSocket<int32_t>(link.id, [](const SctSocket* s) { return s->capacity; });
    sendOne();
    sendTo(raw, link.sctAddr, words({kLoss, 0, 0, uint32_t(link.id), uint32_t(link.isn + 3)}));
    Datagram d;
    ASSERT_TRUE(receiveData(raw, d, 5000)) << "the lost packet is sent again";
    EXPECT_EQ(int32_t(wordAt(d.bytes, 0)), link.isn + 3);
    ack(4, link.isn + 4, 4000);
    EXPECT_EQ(capacityAfter(before), (4000 + 7 * before + 7) / 8);
}
