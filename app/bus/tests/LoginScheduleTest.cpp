// The login schedule on its own: which device is taken when, and how each outcome moves it on.
#include "LoginSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using State = LoginSchedule::State;
using Outcome = LoginSchedule::Outcome;

// The seconds (from 0) at which a device ending every login with outcome is taken, passing every
// 500 ms up to untilS.
std::vector<int> TakenAt(LoginSchedule& schedule, int deviceId, Outcome outcome, int untilS, bool lost) {
    if (lost)
        schedule.Lost(deviceId, 0, 0);
    else
        schedule.Queue(deviceId, 0, 0);
    std::vector<int> taken;
    for (int64_t now = 0; now <= untilS * 1000; now += 500) {
        for (int id : schedule.TakeDue(now)) {
            EXPECT_EQ(id, deviceId);
            taken.push_back(static_cast<int>(now / 1000));
            schedule.Finish(id, outcome, now);
        }
    }
    return taken;
}

} // namespace

TEST(LoginSchedule, EachOutcomeHasItsTurns) {
    struct Case {
        const char* name;
        Outcome outcome;
        bool lost;
        std::vector<int> turns;
    } cases[] = {
        {"never reached", Outcome::Unreachable, false, {0, 5, 15, 35, 75, 135, 255, 375, 495, 615}},
        {"lost", Outcome::Unreachable, true, {0, 1, 3, 6, 11, 19, 32, 52, 82, 127, 187, 247, 307, 367, 427, 487, 547, 607}},
        {"busy", Outcome::Refused, false, {0, 5, 15, 35, 75, 135, 255, 375, 495, 615}},
        {"wrong password", Outcome::Credentials, false, {0}},
        {"wrong password after a loss", Outcome::Credentials, true, {0}},
        {"logged in", Outcome::LoggedIn, false, {0}},
    };
    for (const Case& c : cases) {
        LoginSchedule schedule;
        EXPECT_EQ(TakenAt(schedule, 7, c.outcome, 620, c.lost), c.turns) << c.name;
    }
}

TEST(LoginSchedule, FirstFailureAndReturnAreToldOnce) {
    LoginSchedule schedule;
    schedule.Queue(1, 0, 0);
    ASSERT_EQ(schedule.TakeDue(0), std::vector<int>{1});
    LoginSchedule::Change change = schedule.Finish(1, Outcome::Unreachable, 0);
    EXPECT_TRUE(change.firstFailure);
    EXPECT_EQ(change.retryInMs, 5000);
    ASSERT_EQ(schedule.TakeDue(5000), std::vector<int>{1});
    change = schedule.Finish(1, Outcome::Unreachable, 5000);
    EXPECT_FALSE(change.firstFailure);
    ASSERT_EQ(schedule.TakeDue(15000), std::vector<int>{1});
    change = schedule.Finish(1, Outcome::LoggedIn, 15000);
    EXPECT_TRUE(change.back);
    EXPECT_EQ(change.downMs, 15000);
    EXPECT_EQ(schedule.StateOf(1, nullptr), State::Online);
}

// Asked devices go first, then lost ones, then the rest by due time; the slots bound how many run.
TEST(LoginSchedule, DueDevicesAreTakenInOrderWithinTheSlots) {
    LoginSchedule schedule;
    schedule.SetLimits({4, 2});
    schedule.Queue(1, 0, 0);
    schedule.Queue(2, 0, 10);
    schedule.Queue(3, 1, 20);
    schedule.Queue(4, 1, 30);
    schedule.Queue(5, 2, 40);
    schedule.Lost(6, 1, 50);
    schedule.Queue(7, 0, 60);
    ASSERT_TRUE(schedule.Ask(7, 60));
    // 7 asked, 6 lost; maker 0 holds 2 slots (7 and 1), maker 1 two (6 and 3); four in all.
    EXPECT_EQ(schedule.TakeDue(100), (std::vector<int>{7, 6, 1, 3}));
    EXPECT_TRUE(schedule.TakeDue(100).empty());
    schedule.Finish(3, Outcome::LoggedIn, 100);
    EXPECT_EQ(schedule.TakeDue(100), std::vector<int>{4}) << "maker 1's slot is free again";
    schedule.Finish(1, Outcome::LoggedIn, 100);
    EXPECT_EQ(schedule.TakeDue(100), std::vector<int>{2});
    EXPECT_EQ(schedule.UnderWayOf(0), 2);
    EXPECT_EQ(schedule.Queued(), std::vector<int>{5});
}

// A device that never answers holds only its own slot: the others are taken past it.
TEST(LoginSchedule, AHeldLoginHoldsOnlyItsSlot) {
    LoginSchedule schedule;
    schedule.SetLimits({2, 2});
    for (int id = 1; id <= 4; ++id)
        schedule.Queue(id, 0, 0);
    ASSERT_EQ(schedule.TakeDue(0), (std::vector<int>{1, 2}));
    schedule.Finish(2, Outcome::LoggedIn, 0);
    EXPECT_EQ(schedule.TakeDue(0), std::vector<int>{3});
    schedule.Finish(3, Outcome::Unreachable, 0);
    EXPECT_EQ(schedule.TakeDue(0), std::vector<int>{4});
}

// A refused device waits for the operator; the operator's request takes it at once.
TEST(LoginSchedule, OnlyTheOperatorRetriesARefusedDevice) {
    LoginSchedule schedule;
    schedule.Queue(1, 0, 0);
    ASSERT_EQ(schedule.TakeDue(0), std::vector<int>{1});
    const LoginSchedule::Change change = schedule.Finish(1, Outcome::Credentials, 0);
    EXPECT_EQ(change.retryInMs, -1);
    EXPECT_EQ(schedule.StateOf(1, nullptr), State::Refused);
    EXPECT_TRUE(schedule.TakeDue(3600 * 1000).empty());
    EXPECT_EQ(schedule.NextDueMs(), -1);
    EXPECT_TRUE(schedule.Ask(1, 5000));
    EXPECT_EQ(schedule.TakeDue(5000), std::vector<int>{1});
    EXPECT_FALSE(schedule.Ask(2, 5000)) << "not in the schedule";
}

// No loss is lost: one that arrives while the device's login runs makes it wait again, due at once.
TEST(LoginSchedule, ALossDuringTheLoginSendsTheDeviceBack) {
    struct Case {
        const char* name;
        void (*lose)(LoginSchedule&);
        Outcome answer;
    } cases[] = {
        {"its own connection", [](LoginSchedule& s) { s.Lost(1, 0, 0); }, Outcome::LoggedIn},
        {"a handle it got", [](LoginSchedule& s) { s.MarkLost(1); }, Outcome::Unreachable},
    };
    for (const Case& c : cases) {
        LoginSchedule schedule;
        schedule.Queue(1, 0, 0);
        ASSERT_EQ(schedule.TakeDue(0), std::vector<int>{1});
        c.lose(schedule);
        EXPECT_EQ(schedule.SpoiltBy(1, 0), LoginSchedule::Spoilt::Lost) << c.name;
        const LoginSchedule::Change change = schedule.Finish(1, c.answer, 100);
        EXPECT_EQ(change.retryInMs, 0) << c.name;
        EXPECT_EQ(schedule.StateOf(1, nullptr), State::Waiting) << c.name;
        EXPECT_EQ(schedule.TakeDue(100), std::vector<int>{1}) << c.name;
    }
    // A handle lost before any device held it spoils only the login that got that handle.
    LoginSchedule schedule;
    schedule.Queue(1, 4, 0);
    schedule.Queue(2, 4, 0);
    schedule.Queue(3, 5, 0);
    ASSERT_EQ(schedule.TakeDue(0).size(), 3u);
    EXPECT_EQ(schedule.NoteLostHandle(4, 8100), 2);
    EXPECT_EQ(schedule.SpoiltBy(1, 8100), LoginSchedule::Spoilt::Lost);
    EXPECT_EQ(schedule.SpoiltBy(2, 8200), LoginSchedule::Spoilt::No);
    EXPECT_EQ(schedule.SpoiltBy(3, 8100), LoginSchedule::Spoilt::No);
}

TEST(LoginSchedule, RemovedWhileUnderWayIsCalledOff) {
    LoginSchedule schedule;
    schedule.Queue(1, 0, 0);
    ASSERT_EQ(schedule.TakeDue(0), std::vector<int>{1});
    schedule.Remove(1);
    EXPECT_EQ(schedule.SpoiltBy(1, 0), LoginSchedule::Spoilt::CalledOff);
    const LoginSchedule::Change change = schedule.Finish(1, Outcome::LoggedIn, 0);
    EXPECT_TRUE(change.calledOff);
    EXPECT_FALSE(schedule.Find(1, nullptr));
    // Queueing a device held already changes nothing; a removed one can be queued again.
    schedule.Queue(2, 0, 0);
    schedule.Queue(2, 0, 9000);
    LoginSchedule::Entry entry;
    ASSERT_TRUE(schedule.Find(2, &entry));
    EXPECT_EQ(entry.dueMs, 0);
}
