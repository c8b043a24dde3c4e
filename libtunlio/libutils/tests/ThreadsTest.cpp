/*
 * Exercises thread start, exit and join, recursive mutex locking, condition waits and raw thread
 * creation against live threads. The thread subclasses count their calls in atomics, which the
 * test reads from its own thread. Where order matters, the test holds a gate mutex before run() so
 * that the new thread stops at a known point, changes state, then opens the gate. Waits for an
 * event that offers nothing to join are polled, with a limit of 5000 sleeps of 1 ms.
 */
#include "vantor/Condition.h"
#include "vantor/Mutex.h"
#include "vantor/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vantor;

namespace {

// Test thread whose start status and number of passes are chosen at construction. A negative
// mPasses means it never ends by itself; otherwise threadLoop() returns false once loops reaches
// mPasses, which ends the thread.
class Worker : public Thread {
public:
    explicit Worker(status_t ready = NO_ERROR, int passes = -1) : mReady(ready), mPasses(passes) {}
    ~Worker() override { destroyed = true; }
    status_t readyToRun() override {
        readyCalls++;
        return mReady;
    }
    bool threadLoop() override {
        // Counted before the gate is taken, so a pass held at the gate already shows in loops. The
        // count is not reset by a new run().
        loops++;
        if (waitFromInside)
            insideResult = requestExitAndWait();
        Mutex::Autolock l(gate);
        return mPasses < 0 || loops < mPasses;
    }

    std::atomic<int> readyCalls{0}, loops{0};
    std::atomic<bool> waitFromInside{false};
    std::atomic<status_t> insideResult{0};
    // Static so that a test can still read it after the object itself is gone.
    static std::atomic<bool> destroyed;
    Mutex gate;

private:
    const status_t mReady;
    const int mPasses;
};
std::atomic<bool> Worker::destroyed{false};

} // namespace

TEST(Threads, RunJoinAndRequestExit) {
    sp<Worker> w = new Worker(NO_ERROR, 3);
    EXPECT_EQ(w->run("worker"), NO_ERROR);
    EXPECT_EQ(w->join(), NO_ERROR);
    EXPECT_EQ(w->loops, 3);
    EXPECT_FALSE(w->isRunning());
    // loops goes from 3 to 4 here, and 4 < 3 is false, so the second run ends after a single pass.
    EXPECT_EQ(w->run("again"), NO_ERROR); // an ended thread may be started again
    EXPECT_EQ(w->join(), NO_ERROR);

    sp<Worker> endless = new Worker();
    endless->gate.lock(); // holds the loop in its first pass
    EXPECT_EQ(endless->run(), NO_ERROR);
    // The gate keeps the first run alive at this point, so the refusal does not depend on timing.
    EXPECT_EQ(endless->run(), INVALID_OPERATION);
    // An endless Worker returns true from each pass, so this request is what stops it. It is made
    // while the gate is shut, and the pass under way still completes after the unlock.
    endless->requestExit();
    endless->gate.unlock();
    EXPECT_EQ(endless->requestExitAndWait(), NO_ERROR);
    EXPECT_FALSE(endless->isRunning());
}

TEST(Threads, FailedReadyToRunSkipsTheLoop) {
    sp<Worker> w = new Worker(-1);
    // Starting succeeds even though readyToRun() will fail: that status belongs to the new thread
    // and comes back through join().
    ASSERT_EQ(w->run(), NO_ERROR);
    EXPECT_EQ(w->join(), -1);
    EXPECT_EQ(w->readyCalls, 1);
    EXPECT_EQ(w->loops, 0);
}

namespace {
class GatedStart : public Thread {
public:
    Mutex gate;
    std::atomic<int> loops{0}, ready{0};
    status_t readyToRun() override {
        ready++;
        // Blocking here, after ready++ but ahead of the first threadLoop(), is what places the
        // exit request between the two.
        Mutex::Autolock l(gate); // held by the test until the exit request is in
        return NO_ERROR;
    }
    bool threadLoop() override {
        loops++;
        return true;
    }
};
} // namespace

TEST(Threads, ExitRequestedBeforeTheFirstPass) {
    sp<GatedStart> t = new GatedStart;
    t->gate.lock();
    ASSERT_EQ(t->run(), NO_ERROR);
    t->requestExit();
    t->gate.unlock();
    // threadLoop() would ask for another pass each time, so join() can return only because the
    // early request was honoured.
    EXPECT_EQ(t->join(), NO_ERROR);
    EXPECT_EQ(t->ready, 1);
    EXPECT_EQ(t->loops, 0);
}

TEST(Threads, WaitingFromItsOwnThreadWouldBlock) {
    sp<Worker> w = new Worker(NO_ERROR, 1);
    // Must be set before run(), since the single pass reads it right at its start.
    w->waitFromInside = true;
    // Capture starts before the thread does, and the text is fetched only after join(), so the
    // warning printed by the worker falls inside it.
    testing::internal::CaptureStdout();
    ASSERT_EQ(w->run(), NO_ERROR);
    w->join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w->insideResult, WOULD_BLOCK);
    EXPECT_NE(out.find("[autils.threads] Thread (this="), std::string::npos);
    EXPECT_NE(out.find("guaranteed deadlock!"), std::string::npos);
}

TEST(Threads, DroppingTheLastReferenceEndsTheLoop) {
    // Workers from other tests set this shared flag in their destructors, so it has to be cleared
    // first.
    Worker::destroyed = false;
    {
        sp<Worker> w = new Worker();
        // The loop is endless and nobody requests an exit; leaving the scope, which drops w, is
        // the only thing that can stop it.
        ASSERT_EQ(w->run(), NO_ERROR);
    }
    for (int i = 0; i < 5000 && !Worker::destroyed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(Worker::destroyed);
}

TEST(Threads, MutexOwnershipAndRecursion) {
    Mutex m;
    EXPECT_EQ(m.lock(), 0);
    EXPECT_EQ(m.lock(), 0); // the holder may lock again
    int other = 0;
    // tryLock() has to run on another thread, because the holder itself would be let in again.
    // Joining before the check makes reading other well ordered.
    std::thread t([&] { other = m.tryLock(); });
    t.join();
    EXPECT_EQ(other, -1);
    // Two locks need two unlocks; only after the second can t2 take the mutex.
    m.unlock();
    m.unlock();
    std::thread t2([&] {
        other = m.tryLock();
        if (other == 0)
            m.unlock();
    });
    t2.join();
    EXPECT_EQ(other, 0);

#if !defined(__SANITIZE_THREAD__) // the thread sanitizer stops at the deliberate misuse
    testing::internal::CaptureStdout();
    m.unlock(); // not held
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[thread] WARNING: bad result from unlocking mutex\n\n");
#endif
}

TEST(Threads, ConditionTimedWaits) {
    Mutex m;
    Condition c;
    Mutex::Autolock l(m);
    EXPECT_EQ(c.waitRelative(m, 500000), -1); // below 1 ms: a wait of 0 ms
    EXPECT_EQ(c.waitRelative(m, -5), -1);
    c.signal(); // nobody waits: not remembered
    EXPECT_EQ(c.waitRelative(m, 2000000), -1);
}

TEST(Threads, SignalWakesAWaiter) {
    Mutex m;
    Condition c;
    Condition asleep;
    bool waiting = false;
    // Starts at a value that is neither the 0 of a wake-up nor the -1 of a timeout, so a wait that
    // never returned would show.
    int result = -2;
    std::thread waiter([&] {
        Mutex::Autolock l(m);
        waiting = true;
        asleep.signal();
        result = c.wait(m); // releases m only inside the wait
    });
    {
        Mutex::Autolock l(m);
        // Checking the flag first covers a waiter that signalled before this thread slept, as
        // signals are not remembered. The loop also covers wake-ups without a signal.
        while (!waiting)
            asleep.wait(m);
        // Holding m again proves the waiter is inside c.wait: it let go of m only there.
        c.signal();
    }
    waiter.join();
    EXPECT_EQ(result, 0);
}

TEST(Threads, BroadcastWakesEveryWaiter) {
    Mutex m;
    Condition c;
    int waiting = 0, woken = 0;
    Condition arrived;
    std::thread ts[3];
    for (auto& t : ts)
        t = std::thread([&] {
            Mutex::Autolock l(m);
            ++waiting;
            arrived.signal();
            // wait() returns with m held again, so the plain int woken is never changed by two
            // threads at once. The test reads it after all joins.
            if (c.wait(m) == 0)
                ++woken;
        });
    {
        Mutex::Autolock l(m);
        while (waiting < 3)
            arrived.wait(m);
        c.broadcast(); // the waiters are asleep: they released m in wait
    }
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(woken, 3);
}

TEST(Threads, RawThreadsReportTheirId) {
    std::atomic<int> seen{0};
    vantor_thread_id_t id = -1;
    // Captures nothing, so it converts to a plain function pointer; the atomic travels through the
    // void pointer instead.
    auto fn = [](void* p) -> int {
        static_cast<std::atomic<int>*>(p)->store(vantorGetThreadId());
        return 0;
    };
    ASSERT_EQ(vantorCreateThreadGetID(fn, &seen, &id), 1);
    // There is no handle to join, so the test polls until the thread has stored its id. seen must
    // stay alive until then.
    for (int i = 0; i < 5000 && seen == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(seen.load(), id);
    EXPECT_NE(id, vantorGetThreadId());
    EXPECT_GT(vantorGetTid(), 0);
}
