// Reactions that must not wait for the next supervision pass or a polling step: an ACK leaves
// when data arrives and one is due, and the time-out wrappers return as soon as a message arrives
// or an ACK makes room. Real time: a wrapper's case is tried ten times and most tries must be
// prompt (a 70 ms polling step would make most of them late).
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace sctkit;

namespace {
using Clock = std::chrono::steady_clock;
constexpr uint32_t kAck = 0x80000000u | (2u << 16);
constexpr uint32_t kWhole = 0xC0000000u; // first and last packet of a message
constexpr int kTries = 10;
constexpr auto kPrompt = std::chrono::milliseconds(30);

class SctPromptness : public ::testing::Test {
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
    std::vector<uint8_t> message(int32_t seq, uint32_t msgNo) {
        std::vector<uint8_t> p = words({uint32_t(seq), kWhole | msgNo, 0, uint32_t(link.id)});
        p.push_back('m');
        return p;
    }
    // Runs a try kTries times, 200 ms apart; the number of tries whose reaction came within
    // kPrompt.
    template <typename Try> int promptTries(Try tryOnce) {
        int prompt = 0;
        for (int i = 0; i < kTries; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            prompt += tryOnce(i) <= kPrompt;
        }
        return prompt;
    }

    int raw = -1, udp = -1;
    uint16_t rawPort = 0;
    RawLink link;
};

// Data streams in at 500 packets a second: the receiver's ACK timer then comes due every 13 ms
// or so, and each due ACK leaves with the data instead of waiting for the 100 ms pass.
TEST_F(SctPromptness, AcksFollowTheDataNotTheSupervisionPass) {
    int32_t seq = link.isn;
    auto stream = [&](std::chrono::milliseconds span) {
        for (const auto end = Clock::now() + span; Clock::now() < end; ++seq) {
            sendTo(raw, link.sctAddr, message(seq, uint32_t(seq - link.isn + 1)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    stream(std::chrono::milliseconds(300)); // the arrival speed is measured first
    Datagram d;
    while (receive(raw, d, 0)) // what came so far
        ;
    std::thread sender([&] { stream(std::chrono::milliseconds(1000)); });
    int acks = 0;
    for (const auto end = Clock::now() + std::chrono::milliseconds(1000); Clock::now() < end;)
        if (receive(raw, d, 20) && d.bytes.size() == 40 && (d.bytes[0] & 0x80) && d.bytes[1] == 2)
            acks++;
    sender.join();
    EXPECT_GE(acks, 30); // a pass every 100 ms would send 10
}

TEST_F(SctPromptness, WaitingReceiveReturnsWhenTheMessageArrives) {
    const int prompt = promptTries([&](int i) {
        auto got = std::async(std::launch::async, [&] {
            char buffer[16];
            const int n = SCTRecvTimeOut(link.id, buffer, sizeof buffer, 3000);
            return std::make_pair(n, Clock::now());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the call is waiting
        const auto t0 = Clock::now();
        sendTo(raw, link.sctAddr, message(link.isn + i, uint32_t(i + 1)));
        const auto result = got.get();
        EXPECT_EQ(result.first, 1);
        return result.second - t0;
    });
    EXPECT_GE(prompt, 8);
}

TEST_F(SctPromptness, WaitingSendReturnsWhenAnAckMakesRoom) {
    std::vector<char> packet(1432, 's');
    int32_t acked = link.isn;
    const int prompt = promptTries([&](int i) {
        while (SCTSend(link.id, packet.data(), int(packet.size())) > 0) // fill the send window
            ;
        auto sent = std::async(std::launch::async, [&] {
            const int n = SCTSendTimeOut(link.id, packet.data(), int(packet.size()), 3000);
            return std::make_pair(n, Clock::now());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto t0 = Clock::now();
        // The oldest packet (sent long ago) is acknowledged: one packet of room.
        acked++;
        sendTo(raw, link.sctAddr,
               words({kAck, uint32_t(i + 1), 0, uint32_t(link.id), uint32_t(acked), 0, 0, 1000, 0, 0}));
        const auto result = sent.get();
        EXPECT_EQ(result.first, int(packet.size()));
        return result.second - t0;
    });
    EXPECT_GE(prompt, 8);
}
} // namespace
