// The adapter call lanes: one key's calls in order, different keys side by side, and a shutdown
// that ends whatever a call does.
#include "AdapterCallLanes.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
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

// At the end a login that has not answered is given only its short wait, while a logout running
// beside it gets the whole wait: the shutdown ends once the logout has, the login left behind.
TEST(AdapterCallLanes, ShutdownWaitsForLogoutsNotForHungLogins) {
    auto login = std::make_shared<Gate>();
    auto logout = std::make_shared<Gate>();
    auto lanes = std::make_unique<AdapterCallLanes>();
    lanes->Post(42, 1, QStringLiteral("login of Mute (127.0.0.1:1)"), [login] { login->Enter(); });
    lanes->Post(42, 2, QStringLiteral("logout of Cam (127.0.0.1:2)"), [logout] { logout->Enter(); },
                AdapterCallLanes::Order::Ahead);
    ASSERT_TRUE(login->AwaitInside(1));
    ASSERT_TRUE(logout->AwaitInside(1));
    std::atomic<bool> logoutDone{false};
    std::atomic<int> left{-1};
    std::thread ending([&] { left = lanes->Shutdown(600000, 0); });
    // The shutdown waits for the logout: it has not ended while the logout runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(left.load(), -1);
    logoutDone = true;
    logout->Open();
    // Once the logout has returned the shutdown ends, the hung login still inside (not the whole
    // 600 s wait).
    ending.join();
    EXPECT_TRUE(logoutDone.load());
    EXPECT_EQ(left.load(), 1);
    lanes.reset();
    login->Open();
}

// A call posted ahead (a logout at the end) waits for no busy worker: with every worker of the maker
// held and calls waiting, it runs at once on a worker of its own, and a drop of the waiting calls
// keeps it.
TEST(AdapterCallLanes, CallsPostedAheadWaitForNoBusyWorker) {
    AdapterCallLanes lanes;
    lanes.SetWorkers(2);
    auto gate = std::make_shared<Gate>();
    for (int key = 0; key < 2; ++key)
        lanes.Post(0, key, QStringLiteral("login"), [gate] { gate->Enter(); });
    ASSERT_TRUE(gate->AwaitInside(2));
    std::atomic<int> inTurn{0}, ahead{0};
    for (int key = 2; key < 5; ++key)
        lanes.Post(0, key, QStringLiteral("login"), [&inTurn] { ++inTurn; });
    for (int key = 5; key < 9; ++key)
        lanes.Post(
            0, key, QStringLiteral("logout"), [&ahead] { ++ahead; }, AdapterCallLanes::Order::Ahead);
    for (int wait = 0; wait < 1000 && ahead < 4; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ahead.load(), 4);
    EXPECT_EQ(inTurn.load(), 0) << "the calls in turn still wait for the maker's workers";
    EXPECT_EQ(lanes.DropWaiting(), 3);
    gate->Open();
    EXPECT_TRUE(lanes.AwaitIdle(10000));
    EXPECT_EQ(inTurn.load(), 0);
}

// A kept call (a logout the operator asked for) waits its turn like the others while the maker's
// workers are held; the drop at the end keeps it and runs it at once on a worker of its own, after
// the calls of its key posted before it.
TEST(AdapterCallLanes, AKeptCallIsNeverDroppedAndGoesAheadAtTheEnd) {
    AdapterCallLanes lanes;
    lanes.SetWorkers(2);
    auto gate = std::make_shared<Gate>();
    for (int key = 0; key < 2; ++key)
        lanes.Post(0, key, QStringLiteral("login"), [gate] { gate->Enter(); });
    ASSERT_TRUE(gate->AwaitInside(2));
    std::atomic<int> inTurn{0}, kept{0};
    for (int key = 2; key < 5; ++key) {
        lanes.Post(0, key, QStringLiteral("login"), [&inTurn] { ++inTurn; });
        lanes.Post(
            0, key, QStringLiteral("logout"), [&kept] { ++kept; }, AdapterCallLanes::Order::Kept);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(kept.load(), 0) << "a kept call waits its turn while the workers are held";
    int putAhead = 0;
    EXPECT_EQ(lanes.DropWaiting(&putAhead), 3);
    EXPECT_EQ(putAhead, 3);
    for (int wait = 0; wait < 1000 && kept < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(kept.load(), 3) << "the kept calls waited for the held workers";
    EXPECT_EQ(inTurn.load(), 0);
    gate->Open();
    EXPECT_TRUE(lanes.AwaitIdle(10000));
}

// A call posted ahead goes before the waiting calls of other keys, never before an earlier call of
// its own key.
TEST(AdapterCallLanes, ACallPostedAheadKeepsTheOrderOfItsKey) {
    AdapterCallLanes lanes;
    lanes.SetWorkers(1);
    auto gate = std::make_shared<Gate>();
    std::mutex orderMutex;
    std::vector<char> order;
    auto note = [&](char what) {
        return [&, what] {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(what);
        };
    };
    lanes.Post(0, 1, QStringLiteral("login of A"), [gate] { gate->Enter(); });
    ASSERT_TRUE(gate->AwaitInside(1));
    lanes.Post(0, 2, QStringLiteral("login of B"), note('B'));
    lanes.Post(0, 1, QStringLiteral("next of A"), note('a'));
    lanes.Post(0, 3, QStringLiteral("logout of C"), note('C'), AdapterCallLanes::Order::Ahead);
    lanes.Post(0, 1, QStringLiteral("logout of A"), note('A'), AdapterCallLanes::Order::Ahead);
    for (int wait = 0; wait < 1000; ++wait) {
        {
            std::lock_guard<std::mutex> lock(orderMutex);
            if (!order.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_EQ(order, std::vector<char>{'C'}) << "C's logout went ahead of B's login and of A's held calls";
    }
    gate->Open();
    EXPECT_TRUE(lanes.AwaitIdle(10000));
    std::lock_guard<std::mutex> lock(orderMutex);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_LT(std::find(order.begin(), order.end(), 'a'), std::find(order.begin(), order.end(), 'A'));
}

// What a shutdown could not run is logged once with its number, not a line per call.
TEST(AdapterCallLanes, ShutdownLogsWhatItDropsOnce) {
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) { lines.append(line); });
    auto gate = std::make_shared<Gate>();
    {
        AdapterCallLanes lanes;
        lanes.SetWorkers(1);
        lanes.Post(42, 1, QStringLiteral("login of Hung (127.0.0.1:1)"), [gate] { gate->Enter(); });
        ASSERT_TRUE(gate->AwaitInside(1));
        for (int key = 2; key < 12; ++key)
            lanes.Post(42, key, QStringLiteral("login of D%1").arg(key), [] {});
        EXPECT_EQ(lanes.Shutdown(50), 1);
    }
    qInstallMessageHandler(previous);
    gate->Open();
    const QStringList dropped = lines.filter(QStringLiteral("dropped at shutdown"));
    ASSERT_EQ(dropped.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(dropped.first().startsWith(QStringLiteral("10 device calls not started")))
        << dropped.first().toStdString();
    EXPECT_TRUE(dropped.first().contains(QStringLiteral("login of D2, login of D3, login of D4 and 7 more")));
    const QStringList left = lines.filter(QStringLiteral("left behind"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().contains(QStringLiteral("1 device calls had not returned")));
}

namespace {

// The threads of this process now.
int ThreadCount() {
    int count = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            count = std::stoi(line.substr(8));
    return count;
}

} // namespace

// Calls posted bounded run beside the maker's calls in turn however many of those are held; the
// workers taken for them beyond the maker's kept ones leave once idle, and the lanes go on working.
TEST(AdapterCallLanes, BoundedCallsRunBesideHeldOnesAndTheirWorkersLeaveAgain) {
    AdapterCallLanes lanes;
    lanes.SetWorkers(2);
    lanes.SetKeptWorkers(2);
    const int before = ThreadCount();
    auto gate = std::make_shared<Gate>();
    for (int key = 1; key <= 2; ++key)
        lanes.Post(0, key, QStringLiteral("held in turn"), [gate] { gate->Enter(); });
    ASSERT_TRUE(gate->AwaitInside(2));
    for (int key = 3; key <= 22; ++key)
        lanes.Post(
            0, key, QStringLiteral("held bounded"), [gate] { gate->Enter(); }, AdapterCallLanes::Order::Bounded);
    EXPECT_TRUE(gate->AwaitInside(22)) << "bounded calls waited for the maker's workers";
    std::atomic<bool> inTurn{false};
    lanes.Post(0, 30, QStringLiteral("in turn"), [&inTurn] { inTurn = true; });
    EXPECT_FALSE(inTurn.load()) << "a call in turn went past the maker's two workers";
    gate->Open();
    ASSERT_TRUE(lanes.AwaitIdle(10000));
    EXPECT_TRUE(inTurn.load());
    // The workers beyond the two kept leave after their idle time.
    bool left = false;
    for (int wait = 0; wait < 400 && !left; ++wait) {
        left = ThreadCount() <= before + 2;
        if (!left)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(left) << ThreadCount() - before << " workers stayed";
    std::atomic<int> ran{0};
    for (int key = 1; key <= 5; ++key)
        lanes.Post(
            0, key, QStringLiteral("after"), [&ran] { ++ran; }, AdapterCallLanes::Order::Bounded);
    lanes.Post(0, 6, QStringLiteral("after in turn"), [&ran] { ++ran; });
    EXPECT_TRUE(lanes.AwaitIdle(10000));
    EXPECT_EQ(ran.load(), 6);
}
