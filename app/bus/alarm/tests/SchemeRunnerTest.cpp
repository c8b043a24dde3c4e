// The monitor-scheme runner over a recording grid: passes on a clock the test turns, and once with
// its own thread while the scheme is replaced under it.

#include "CProcessMonitorProject.h"
#include "SchemeGrid.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kA = 2, kB = 3; // device ids

GridCall Open(int pane, int deviceId, int channel, int streamType = 0) {
    return {GridCall::Open, pane, deviceId, channel, streamType};
}
GridCall CloseAll(int count) {
    return {GridCall::CloseAll, count};
}
GridCall CloseUnless(int pane, int deviceId, int channel) {
    return {GridCall::CloseUnlessUser, pane, deviceId, channel};
}

class SchemeRunnerTest : public ::testing::Test {
protected:
    SchemeRunnerTest() : runner(&grid) {
        runner.SetClock([this] { return now.load(); });
    }
    // Sets the task; the runner keeps its own copy.
    void SetScheme(XMLTask* task, bool closeFirst = true) {
        std::unique_ptr<XMLTask> owned(task);
        runner.SetScheme(owned.get(), closeFirst);
    }
    // One pass at the given second; the grid's calls of that pass.
    std::vector<GridCall> PassAt(int64_t second) {
        now = second;
        EXPECT_TRUE(runner.Tick());
        return grid.TakeCalls();
    }

    SchemeGrid grid;
    std::atomic<int64_t> now{1000};
    CProcessMonitorProject runner;
};

using Calls = std::vector<GridCall>;

TEST_F(SchemeRunnerTest, ChannelsTakeTurnsByTheirDwell) {
    SetScheme(MakeTask(1, {{{kA, 0, 5}, {kB, 1, 20, 2}}}), false);
    EXPECT_EQ(PassAt(1000), (Calls{Open(0, kA, 0)}));
    EXPECT_EQ(PassAt(1004), Calls{});
    EXPECT_EQ(PassAt(1005), (Calls{Open(0, kB, 1, 2)}));
    EXPECT_EQ(PassAt(1024), Calls{});
    EXPECT_EQ(PassAt(1025), (Calls{Open(0, kA, 0)}));
    EXPECT_EQ(PassAt(1030), (Calls{Open(0, kB, 1, 2)}));
}

TEST_F(SchemeRunnerTest, SingleChannelOpensOnceAndRestartsItsDwellWhileShown) {
    SetScheme(MakeTask(1, {{{kA, 0, 5}}}), false);
    EXPECT_EQ(PassAt(1000), (Calls{Open(0, kA, 0)}));
    for (int64_t second = 1001; second <= 1060; ++second)
        EXPECT_EQ(PassAt(second), Calls{}) << second;
    // Shown at 1060 restarted the dwell; a pane that shows nothing waits 10 s from there.
    grid.SetUnshown(0, true);
    EXPECT_EQ(PassAt(1069), Calls{});
    EXPECT_EQ(PassAt(1070), (Calls{Open(0, kA, 0)}));
}

TEST_F(SchemeRunnerTest, PaneClosedByHandIsNotReopened) {
    SetScheme(MakeTask(1, {{{kA, 0, 5}}}), false);
    EXPECT_EQ(PassAt(1000), (Calls{Open(0, kA, 0)}));
    grid.CloseByHand(0);
    for (int64_t second = 1001; second <= 1100; second += 3)
        EXPECT_EQ(PassAt(second), Calls{}) << second;
    EXPECT_EQ(grid.Shown(0), "0:0");
}

TEST_F(SchemeRunnerTest, PaneTakenByTheOperatorIsSkippedUntilReleased) {
    grid.Take(1, "7:3");
    SetScheme(MakeTask(2, {{{kA, 0, 5}}, {{kB, 0, 5}, {kB, 1, 5}}}), false);
    EXPECT_EQ(PassAt(1000), (Calls{Open(0, kA, 0)}));
    EXPECT_EQ(PassAt(1010), Calls{});
    EXPECT_EQ(grid.Shown(1), "7:3");
    grid.Release(1);
    EXPECT_EQ(PassAt(1011), (Calls{Open(1, kB, 0)}));
    // Taken again while the scheme shows it: its turn is kept until the operator lets go.
    grid.Take(1, "7:3");
    EXPECT_EQ(PassAt(1020), Calls{});
    grid.Release(1);
    EXPECT_EQ(PassAt(1021), (Calls{Open(1, kB, 1)}));
}

TEST_F(SchemeRunnerTest, CloseFirstClosesTheTasksPanesOnTheFirstPassOnly) {
    for (bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "close first" : "keep the layout");
        grid.Restore(1, "5:1"); // a pane of the last layout
        SetScheme(MakeTask(3, {{{kA, 0, 5}}, {}, {}}), closeFirst);
        Calls expected;
        if (closeFirst)
            expected.push_back(CloseAll(3));
        expected.push_back(Open(0, kA, 0));
        EXPECT_EQ(PassAt(2000), expected);
        EXPECT_EQ(PassAt(2001), Calls{});
        EXPECT_EQ(grid.Shown(1), closeFirst ? "0:0" : "5:1");
        runner.Stop();
        grid.TakeCalls();
    }
}

TEST_F(SchemeRunnerTest, WindowCountIsBoundedByTheGrid) {
    auto* task = new XMLTask(1, "wide", 100); // as the document keeps a count above 64
    SetScheme(task, true);
    EXPECT_EQ(PassAt(1000), (Calls{CloseAll(64)}));
}

TEST_F(SchemeRunnerTest, StopClosesOnlyTheSchemesPanes) {
    SetScheme(MakeTask(3, {{{kA, 0, 5}, {kA, 1, 5}}, {{kB, 0, 5}}, {{kB, 1, 5}}}), false);
    PassAt(1000);
    grid.Take(1, "3:0");
    EXPECT_TRUE(runner.Stop());
    EXPECT_EQ(grid.TakeCalls(), (Calls{CloseUnless(0, kA, 0), CloseUnless(0, kA, 1), CloseUnless(2, kB, 1)}));
    // The task is gone: passes do nothing and a second stop closes nothing.
    EXPECT_EQ(PassAt(1100), Calls{});
    EXPECT_TRUE(runner.Stop());
    EXPECT_EQ(grid.TakeCalls(), Calls{});
}

// The runner's own thread: the scheme is replaced many times while passes run; the pass after the
// last replacement starts that task afresh.
TEST_F(SchemeRunnerTest, SchemeReplacedWhileRunningRestartsOnTheNextPass) {
    runner.SetPassWait([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    std::unique_ptr<XMLTask> first(MakeTask(3, {{{kA, 0, 1}, {kA, 1, 1}}, {{kA, 2, 1}}, {{kA, 3, 1}}}));
    std::unique_ptr<XMLTask> second(MakeTask(2, {{{kB, 0, 1}}, {{kB, 1, 1}, {kB, 2, 1}}}));
    runner.SetScheme(first.get(), true);
    ASSERT_TRUE(runner.Start());
    ASSERT_TRUE(velmotest::WaitUntil([&] { return grid.Shown(2) == "2:3"; }));
    for (int n = 0; n < 200; ++n) {
        runner.SetScheme((n % 2 ? first : second).get(), true);
        now = 1000 + n; // read by the passes only after the next replacement has been made
        if (n % 16 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    grid.TakeCalls();
    runner.SetScheme(second.get(), true);
    auto restarted = [&] {
        const Calls calls = grid.Calls();
        auto close = std::find(calls.begin(), calls.end(), CloseAll(2));
        return close != calls.end() &&
               std::count_if(close, calls.end(), [](const GridCall& c) { return c.kind == GridCall::Open; }) >= 2;
    };
    ASSERT_TRUE(velmotest::WaitUntil(restarted));
    EXPECT_TRUE(runner.Stop());
    const Calls calls = grid.TakeCalls();
    auto close = std::find(calls.begin(), calls.end(), CloseAll(2));
    // After the restart only the second task's channels are opened, pane 0 then pane 1 first.
    ASSERT_GE(calls.end() - close, 3);
    EXPECT_EQ(close[1], Open(0, kB, 0));
    EXPECT_EQ(close[2], Open(1, kB, 1));
    for (auto it = close + 1; it != calls.end(); ++it) {
        if (it->kind == GridCall::Open) {
            EXPECT_EQ(it->deviceId, kB);
        }
    }
    // The stop closed the second task's panes, each for every channel of its list.
    const Calls tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (Calls{CloseUnless(0, kB, 0), CloseUnless(1, kB, 1), CloseUnless(1, kB, 2)}));
}

} // namespace
