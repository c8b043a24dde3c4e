// The adapter call lanes: one key's calls in order, different keys side by side, and a shutdown
// that ends whatever a call does.
#include "AdapterCallLanes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// A call that stays inside until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool open = false;
    void Enter() {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    bool AwaitInside(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= n; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

TEST(AdapterCallLanes, CallsOfOneKeyRunInOrderAndOthersAlongside) {
    AdapterCallLanes lanes;
    auto gate = std::make_shared<Gate>();
    std::mutex orderMutex;
    std::vector<int> order;
    lanes.Post(0, 1, QStringLiteral("login of A"), [gate] { gate->Enter(); });
    lanes.Post(0, 1, QStringLiteral("logout of A"), [&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(1);
    });
    ASSERT_TRUE(gate->AwaitInside(1));
    // Other devices of the same maker go past the held one.
    std::atomic<int> others{0};
    for (int key = 2; key < 12; ++key)
        lanes.Post(0, key, QStringLiteral("login"), [&others] { ++others; });
    for (int wait = 0; wait < 1000 && others < 10; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(others.load(), 10);
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_TRUE(order.empty()) << "the held device's next call waits for its login";
    }
    gate->Open();
    EXPECT_TRUE(lanes.AwaitIdle(10000));
    EXPECT_EQ(order, std::vector<int>{1});
}

TEST(AdapterCallLanes, WorkersOfOneMakerAreBounded) {
    AdapterCallLanes lanes;
    lanes.SetWorkers(3);
    auto gate = std::make_shared<Gate>();
    for (int key = 0; key < 6; ++key)
        lanes.Post(0, key, QStringLiteral("login"), [gate] { gate->Enter(); });
    ASSERT_TRUE(gate->AwaitInside(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        EXPECT_EQ(gate->inside, 3);
    }
    gate->Open();
    EXPECT_TRUE(lanes.AwaitIdle(10000));
    EXPECT_EQ(gate->inside, 6);
}

// A call that never returns is left behind at shutdown: the shutdown ends, the calls not started
// are dropped, and the maker is remembered.
TEST(AdapterCallLanes, ShutdownEndsWhateverACallDoes) {
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> dropped{false};
    auto lanes = std::make_unique<AdapterCallLanes>();
    lanes->Post(41, 1, QStringLiteral("login of Hung (127.0.0.1:1)"), [gate] { gate->Enter(); });
    lanes->Post(41, 1, QStringLiteral("logout of Hung (127.0.0.1:1)"), [&dropped] { dropped = true; });
    ASSERT_TRUE(gate->AwaitInside(1));
    EXPECT_EQ(lanes->Shutdown(100), 1);
    EXPECT_EQ(AdapterCallLanes::AbandonedMakers().count(41), 1u);
    lanes.reset();
    // The call left behind returns later, into lanes that are gone.
    gate->Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(dropped.load());
}
