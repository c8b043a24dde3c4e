/*
 * Exercises the event layer from the bottom up: socket pairs and address parsing first, then
 * posting, timers and shutdown of MyUsageEnvironment driven by a SchedulerThread. Tasks carry a
 * pointer to an Item or a pair of reference-counted objects, and their callbacks write to a shared
 * Recorder on the scheduler thread. The test thread blocks in waitFor until enough runs have
 * arrived and then examines them. Posts need a started environment, and data passed by raw pointer
 * has to live until its task has run or been cancelled.
 */
#include "vantor/MyUsageEnvironment.h"
#include "vantor/SchedulerThread.h"
#include "vantor/SocketPair.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vantor;

namespace {

TEST(SocketPairTest, DatagramAndStreamPairs) {
    unsigned int dg[2];
    ASSERT_EQ(socket_pair(AF_INET, SOCK_DGRAM, 0, dg), 0);
    ASSERT_EQ(send(int(dg[0]), "abcd", 4, 0), 4);
    char buf[8];
    EXPECT_EQ(recv(int(dg[1]), buf, sizeof(buf), 0), 4);
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(int(dg[1]), reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    close(int(dg[0]));
    close(int(dg[1]));

    unsigned int st[2];
    ASSERT_EQ(socket_pair(AF_INET, SOCK_STREAM, 0, st), 0);
    ASSERT_EQ(send(int(st[1]), "xy", 2, 0), 2);
    EXPECT_EQ(recv(int(st[0]), buf, sizeof(buf), 0), 2);
    // Starts at 1 so that the check proves getsockopt wrote a 0: st[0] is the connected end, not a
    // socket that still listens.
    int listening = 1;
    len = sizeof(listening);
    getsockopt(int(st[0]), SOL_SOCKET, SO_ACCEPTCONN, &listening, &len);
    EXPECT_EQ(listening, 0);
    close(int(st[0]));
    close(int(st[1]));

    // The 99s are markers: a failed call must leave the caller's array as it was.
    unsigned int raw[2] = {99, 99};
    EXPECT_EQ(socket_pair(AF_INET, SOCK_RAW, 0, raw), -1);
    EXPECT_EQ(raw[0], 99u);
}

TEST(SocketPairTest, AddressTextTable) {
    uint8_t bytes[16] = {};
    // The prefix selects this function over the one of the same name from arpa/inet.h. It returns
    // 1 for parsed text, 0 for malformed or null text and -1 for an unsupported family.
    EXPECT_EQ(vantor::inet_pton(AF_INET, "192.168.1.10", bytes), 1);
    EXPECT_EQ(bytes[0], 0xC0);
    EXPECT_EQ(bytes[3], 0x0A);
    EXPECT_EQ(vantor::inet_pton(AF_INET, "relay.example", bytes), 0);
    EXPECT_EQ(vantor::inet_pton(AF_INET, nullptr, bytes), 0);
    EXPECT_EQ(vantor::inet_pton(AF_INET6, "::1", bytes), 1);
    EXPECT_EQ(bytes[15], 1);
    EXPECT_EQ(vantor::inet_pton(5, "1.2.3.4", bytes), -1);
}

// Records what ran, and where, and lets the test wait for a count.
struct Recorder {
    // Guards both vectors. They grow together under one lock, so threads[i] is the thread that
    // performed runs[i].
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> runs;
    std::vector<std::thread::id> threads;

    void add(const std::string& what) {
        std::lock_guard<std::mutex> g(m);
        runs.push_back(what);
        threads.push_back(std::this_thread::get_id());
        cv.notify_all();
    }
    // Waits for at least n runs and returns false after 20 seconds. Tests then read runs without
    // the lock, which is sound only while no further task can add to it.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return runs.size() >= n; });
    }
};

// Tasks receive the bare address of an Item, so neither it nor its Recorder may move or go away
// before the task has run.
struct Item {
    Recorder* rec;
    std::string text;
};

void runItem(void* data) {
    auto* item = static_cast<Item*>(data);
    item->rec->add(item->text);
}

// Counts its live instances through a counter owned by the test. The protected destructor rules
// out stack objects and direct deletes, which leaves the end of a Probe to its reference count.
class Probe : public RefCounted {
public:
    explicit Probe(std::atomic<int>* alive) : mAlive(alive) { ++*mAlive; }
    Recorder* rec = nullptr;
    int alive() const { return *mAlive; }

protected:
    ~Probe() override { --*mAlive; }

private:
    std::atomic<int>* mAlive;
};

// How many probes were alive while the callback ran.
std::atomic<int> gAliveInCallback{-1};

void probeCallback(sp<RefCounted>& a, sp<RefCounted>&) {
    auto* probe = static_cast<Probe*>(a.get());
    // The count has to be stored before add, because add wakes the test thread, which reads it
    // next.
    gAliveInCallback = probe->alive();
    probe->rec->add("probe");
}

class EnvFixture : public ::testing::Test {
protected:
    // Creates both objects but starts neither, so a test can also post to an environment that is
    // not running yet.
    void SetUp() override {
        env = MyUsageEnvironment::Create();
        thread = new SchedulerThread(env);
    }
    // Runs after tests that have already stopped one or both objects, so a repeated stop has to be
    // harmless. The thread must be stopped here, since rec is destroyed before the thread and env
    // members.
    void TearDown() override {
        thread->stop(true);
        env->stop();
    }
    void startBoth() {
        env->start();
        ASSERT_TRUE(thread->start());
    }

    sp<MyUsageEnvironment> env;
    sp<SchedulerThread> thread;
    Recorder rec;
};

TEST_F(EnvFixture, PostsAreRefusedWhileStopped) {
    Item item{&rec, "x"};
    EXPECT_EQ(env->triggerTask_l(runItem, &item), nullptr);
    startBoth();
    // Only the environment is stopped while its thread keeps running; that alone is enough for
    // posts to be refused with a null token.
    env->stop();
    EXPECT_EQ(env->triggerTask_l(runItem, &item), nullptr);
    sp<RefCounted> a, b;
    EXPECT_EQ(env->triggerTask3_l(0, probeCallback, a, b), nullptr);
}

TEST_F(EnvFixture, PostsFromSeveralThreadsAllRunInQueueOrderOnTheSchedulerThread) {
    startBoth();
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // Each inner vector is filled before its poster starts and is not touched afterwards, so the
    // addresses handed to the tasks stay valid.
    std::vector<std::vector<Item>> items(kThreads);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i)
            items[t].push_back(Item{&rec, std::to_string(t) + ":" + std::to_string(i)});
        posters.emplace_back([&, t] {
            for (auto& item : items[t])
                ASSERT_NE(env->triggerTask_l(runItem, &item), nullptr);
        });
    }
    std::vector<std::thread::id> posterIds;
    for (auto& p : posters) {
        // The id has to be read before join, after which the thread object no longer represents a
        // thread.
        posterIds.push_back(p.get_id());
        p.join();
    }
    ASSERT_TRUE(rec.waitFor(kThreads * kEach)) << "wake-ups were lost: " << rec.runs.size();
    for (const auto& id : posterIds)
        EXPECT_NE(rec.threads[0], id);
    EXPECT_NE(rec.threads[0], std::this_thread::get_id());
    std::vector<int> next(kThreads, 0);
    for (size_t i = 0; i < rec.runs.size(); ++i) {
        // stoi stops at the colon, so "2:17" gives poster 2, whose next expected number must then
        // be 17. Posters may interleave freely, but each one's own items have to keep their order.
        const int t = std::stoi(rec.runs[i]);
        EXPECT_EQ(rec.runs[i], std::to_string(t) + ":" + std::to_string(next[t]));
        ++next[t];
        // One thread runs them all, and it is none of the posters.
        EXPECT_EQ(rec.threads[i], rec.threads[0]);
    }
}

TEST_F(EnvFixture, TimersFireInOrderAndCancelAfterFireIsHarmless) {
    startBoth();
    Item late{&rec, "late"}, early{&rec, "early"}, cancelled{&rec, "cancelled"}, marker{&rec, "marker"};
    TaskToken spent = nullptr, live = nullptr;
    // Delays are in microseconds. The 40 ms task is added first and must still run after the one
    // with no delay.
    env->addDelayedTask_l(40000, runItem, &late);
    env->addDelayedTask2_l(spent, 0, runItem, &early);
    env->addDelayedTask2_l(live, 20000000, runItem, &cancelled);
    ASSERT_TRUE(rec.waitFor(2));
    env->delDelayedTask_l(spent); // already ran: only clears the variable
    env->delDelayedTask_l(live);
    env->addDelayedTask_l(0, runItem, &marker);
    ASSERT_TRUE(rec.waitFor(3));
    EXPECT_EQ(rec.runs, (std::vector<std::string>{"early", "late", "marker"}));
    EXPECT_EQ(spent, nullptr);
    EXPECT_EQ(live, nullptr);
}

TEST_F(EnvFixture, DelayedTwoObjectTaskKeepsItsObjectsAliveUntilItRan) {
    startBoth();
    std::atomic<int> alive{0};
    gAliveInCallback = -1;
    {
        sp<RefCounted> a = new Probe(&alive);
        static_cast<Probe*>(a.get())->rec = &rec;
        sp<RefCounted> b = new Probe(&alive);
        ASSERT_NE(env->triggerTask3_l(0, probeCallback, a, b), nullptr);
    }
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(gAliveInCallback.load(), 2) << "both objects live while the callback runs";
    // The objects are released once the callback has returned, on the scheduler thread.
    Item marker{&rec, "marker"};
    // The marker runs on the same thread after the probe's task is finished, so the count is
    // settled when it is read.
    env->triggerTask_l(runItem, &marker);
    ASSERT_TRUE(rec.waitFor(2));
    EXPECT_EQ(alive.load(), 0);
}

TEST_F(EnvFixture, StopCancelsDelayedTasksThatHaveNotFired) {
    startBoth();
    std::atomic<int> alive{0};
    {
        sp<RefCounted> a = new Probe(&alive);
        static_cast<Probe*>(a.get())->rec = &rec;
        sp<RefCounted> none;
        // Sixty seconds is far beyond the length of the test, so the probe can only be released by
        // the stop, not by its callback. The second object may be null.
        env->triggerTask3_l(60000000, probeCallback, a, none);
    }
    Item marker{&rec, "marker"};
    env->triggerTask_l(runItem, &marker);
    ASSERT_TRUE(rec.waitFor(1));
    thread->stop(true);
    env->stop();
    EXPECT_EQ(alive.load(), 0);
    // A fresh pair on the next start.
    env->start();
    EXPECT_TRUE(env->isStarted());
}

} // namespace
