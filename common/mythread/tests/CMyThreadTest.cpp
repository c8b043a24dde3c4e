/*
 * Exercises the worker thread through plain functions that share a LoopOwner with the test. Its
 * members are atomic because the test reads and sets them while the worker runs. Loop counts its
 * entry, then turns until stop is set, so a test must set stop before it joins.
 */
#include "CMyThread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>

namespace {

struct LoopOwner {
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};
    std::atomic<int> calls{0};
};

int Loop(void* context) {
    auto* owner = static_cast<LoopOwner*>(context);
    owner->calls++;
    while (!owner->stop) {
        owner->turns++;
        CMyThread::Sleep(1);
    }
    return 0;
}

// The 7 goes nowhere: run() discards the function's result.
int ReturnAtOnce(void* context) {
    static_cast<LoopOwner*>(context)->calls++;
    return 7;
}

} // namespace

TEST(CMyThread, WithoutFunctionFinishesAtOnce) {
    CMyThread thread;
    thread.start();
    ASSERT_TRUE(thread.wait(5000));
    EXPECT_TRUE(thread.isFinished());
}

TEST(CMyThread, FunctionRunsOncePerStart) {
    LoopOwner owner;
    CMyThread thread;
    thread.SetThreadFunc(ReturnAtOnce, &owner);
    for (int i = 1; i <= 3; ++i) {
        thread.start();
        // The join has to come before the next start(), because QThread ignores start() while the
        // thread is still running.
        ASSERT_TRUE(thread.wait(5000));
        EXPECT_EQ(owner.calls, i);
    }
}

TEST(CMyThread, LoopRunsUntilOwnerStopsIt) {
    LoopOwner owner;
    CMyThread thread;
    thread.SetThreadFunc(Loop, &owner);
    thread.start();
    QElapsedTimer t;
    t.start();
    while (owner.turns < 3 && t.elapsed() < 5000)
        CMyThread::Sleep(1);
    EXPECT_GE(owner.turns, 3);
    EXPECT_TRUE(thread.isRunning());
    owner.stop = true;
    ASSERT_TRUE(thread.wait(5000));
    EXPECT_EQ(owner.calls, 1);
}

TEST(CMyThread, DestructorJoinsRunningThread) {
    LoopOwner owner;
    {
        CMyThread thread;
        thread.SetThreadFunc(Loop, &owner);
        thread.start();
        // Waiting for the first call makes sure the worker has entered Loop before the scope ends.
        // The owner is declared outside the scope, so it outlives the thread that uses it.
        while (owner.calls == 0)
            CMyThread::Sleep(1);
        owner.stop = true;
        // Leaving the scope must wait for the function instead of tearing a running thread down.
    }
    EXPECT_EQ(owner.calls, 1);
}

TEST(CMyThread, DestroyingUnstartedThreadIsHarmless) {
    LoopOwner owner;
    auto* thread = new CMyThread;
    thread->SetThreadFunc(Loop, &owner);
    // The thread never ran, so the destructor skips the join; Loop would otherwise spin, as stop
    // is still false.
    delete thread;
    EXPECT_EQ(owner.calls, 0);
}

TEST(CMyThread, SleepZeroReturns) {
    QElapsedTimer t;
    t.start();
    CMyThread::Sleep(0);
    EXPECT_LT(t.elapsed(), 1000);
}
