// The reader thread of a login or channel: stop waits for the body, also when another thread
// started it at the same time (a login's thread starts a channel that the caller closes meanwhile).
#include "DevsimClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ReaderThread, StopWaitsForTheBody) {
    std::atomic<bool> done{false};
    devsim::ReaderThread reader;
    reader.start([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
    });
    reader.stop();
    EXPECT_TRUE(done);
}

TEST(ReaderThread, StartAndStopOnDifferentThreads) {
    constexpr int kRounds = 50;
    std::atomic<int> ran{0};
    for (int i = 0; i < kRounds; ++i) {
        devsim::ReaderThread reader;
        std::thread starter([&] { reader.start([&] { ++ran; }); });
        reader.stop();
        starter.join();
        // A body started after that stop is joined by the owner's end.
    }
    EXPECT_EQ(ran, kRounds);
}
