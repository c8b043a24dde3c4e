// The login schedule on its own: which device is probed or taken when, and how each outcome moves it on.
#include "LoginSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using State = LoginSchedule::State;
using Outcome = LoginSchedule::Outcome;
using Answer = LoginSchedule::Answer;

// The answer to the device's probe under way.
LoginSchedule::Change ProbeDone(LoginSchedule& schedule, int deviceId, Answer answer, int64_t nowMs) {
    return schedule.ProbeDone(deviceId, schedule.ProbeOf(deviceId), answer, nowMs);
}

// How a device ends each of its turns: what the probe of its address finds, how its login ends, and
// when a login that succeeded is lost again (-1: never).
struct Behaviour {
    Answer probe = Answer::Taken;
    Outcome login = Outcome::LoggedIn;
    int64_t lostAfterMs = -1;
};

// The seconds (from 0) at which the device was probed and logged in.
struct Turns {
    std::vector<int> probes, logins;
};

// Plays one device through the schedule second by second up to untilS, as the login module does: a
// probe's answer and a login's end come at once and the schedule is asked again.
Turns TurnsOf(LoginSchedule& schedule, int deviceId, Behaviour behaviour, int untilS, bool lost) {
    if (lost)
        schedule.Lost(deviceId, 0, 0);
    else
        schedule.Queue(deviceId, 0, 0);
    Turns turns;
    int64_t lossAtMs = -1;
    for (int64_t now = 0; now <= untilS * 1000; now += 1000) {
        if (lossAtMs >= 0 && now >= lossAtMs) {
            lossAtMs = -1;
            schedule.Lost(deviceId, 0, now);
        }
        for (;;) {
            const LoginSchedule::Due due = schedule.TakeDue(now);
            if (due.probes.empty() && due.logins.empty())
                break;
            for (int id : due.probes) {
                EXPECT_EQ(id, deviceId);
                turns.probes.push_back(int(now / 1000));
                ProbeDone(schedule, id, behaviour.probe, now);
            }
            for (int id : due.logins) {
                EXPECT_EQ(id, deviceId);
                turns.logins.push_back(int(now / 1000));
                schedule.Finish(id, behaviour.login, now);
                if (behaviour.login == Outcome::LoggedIn && behaviour.lostAfterMs == 0)
                    schedule.Lost(deviceId, 0, now);
                else if (behaviour.login == Outcome::LoggedIn && behaviour.lostAfterMs > 0)
                    lossAtMs = now + behaviour.lostAfterMs;
            }
        }
    }
    return turns;
}

// The most seconds in any window of 60 s.
int MostInAMinute(const std::vector<int>& seconds) {
    int most = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
        const auto end = std::lower_bound(seconds.begin() + long(i), seconds.end(), seconds[i] + 60);
        most = std::max(most, int(end - (seconds.begin() + long(i))));
    }
    return most;
}

std::vector<int> Every(int fromS, int stepS, int untilS) {
    std::vector<int> seconds;
    for (int s = fromS; s <= untilS; s += stepS)
        seconds.push_back(s);
    return seconds;
}

} // namespace

// Each kind of device has its turns: probes of an address that never answers cost it no login, a
// lost device's address is probed every second however long it is away, and a login that fails
// waits for its back-off.
TEST(LoginSchedule, EachOutcomeHasItsTurns) {
    const std::vector<int> neverReached = {0, 5, 15, 35, 75, 135, 255, 375, 495, 615};
    const std::vector<int> lostFailing = {0, 1, 16, 36, 66, 111, 171, 231, 291, 351, 411, 471, 531, 591};
    // Lost 11 s after each login (not at once): four logins a minute, the fifth held back to the minute.
    std::vector<int> every11Logins, every11Probes = {0};
    for (int minute = 0; minute <= 600; minute += 60) {
        for (int s : {0, 11, 22, 33})
            if (minute + s <= 620)
                every11Logins.push_back(minute + s);
        for (int s : {11, 22, 33, 44})
            if (minute + s <= 620)
                every11Probes.push_back(minute + s);
    }
    struct Case {
        const char* name;
        Behaviour behaviour;
        bool lost;
        std::vector<int> probes, logins;
    } cases[] = {
        {"never answering", {Answer::Silent, Outcome::LoggedIn}, false, neverReached, {}},
        {"refusing", {Answer::Refused, Outcome::LoggedIn}, false, neverReached, {}},
        {"answering, its login not", {Answer::Taken, Outcome::Unreachable}, false, neverReached, neverReached},
        {"busy", {Answer::Taken, Outcome::Refused}, false, neverReached, neverReached},
        {"lost, never answering", {Answer::Silent, Outcome::LoggedIn}, true, Every(0, 1, 620), {}},
        {"lost, its login failing", {Answer::Taken, Outcome::Unreachable}, true, lostFailing, lostFailing},
        {"lost, its login unanswered", {Answer::Taken, Outcome::Silent}, true, Every(0, 1, 620), Every(0, 1, 620)},
        {"answering, its login unanswered", {Answer::Taken, Outcome::Silent}, false, neverReached, neverReached},
        {"wrong password", {Answer::Taken, Outcome::Credentials}, false, {0}, {0}},
        {"wrong password after a loss", {Answer::Taken, Outcome::Credentials}, true, {0}, {0}},
        {"logged in", {Answer::Taken, Outcome::LoggedIn}, false, {0}, {0}},
        {"no address to probe", {Answer::NotProbed, Outcome::LoggedIn}, false, {0}, {0}},
        // A login that breaks at once counts as a failed one: the back-off, and at most four a minute.
        {"lost at once after each login", {Answer::Taken, Outcome::LoggedIn, 0}, false, lostFailing, lostFailing},
        {"lost 15 s after each login",
         {Answer::Taken, Outcome::LoggedIn, 15000},
         false,
         Every(0, 15, 620),
         Every(0, 15, 620)},
        {"lost 11 s after each login", {Answer::Taken, Outcome::LoggedIn, 11000}, false, every11Probes, every11Logins},
    };
    for (const Case& c : cases) {
        LoginSchedule schedule;
        const Turns turns = TurnsOf(schedule, 7, c.behaviour, 620, c.lost);
        EXPECT_EQ(turns.probes, c.probes) << c.name;
        EXPECT_EQ(turns.logins, c.logins) << c.name;
        // Logins the device never answered cost it nothing and are not bounded.
        if (c.behaviour.login != Outcome::Silent || !c.lost)
            EXPECT_LE(MostInAMinute(turns.logins), LoginSchedule::kLoginsPerMinute) << c.name;
    }
}

// Lost within a short time of its login, whatever the login answered, a device is not logged in
// again without pause; the operator's own request still goes through at once.
TEST(LoginSchedule, ALoginThatBreaksAtOnceBuildsItsBackOff) {
    struct Case {
        const char* name;
        int64_t onlineMs;
        int64_t retryMs;
    } cases[] = {
        {"at once", 0, 1000},
        {"after 9 s", 9000, 1000},
        {"after 10 s", 10000, 0},
        {"after an hour", 3600000, 0},
    };
    for (const Case& c : cases) {
        LoginSchedule schedule;
        schedule.Queue(1, 0, 0);
        ASSERT_EQ(schedule.TakeDue(0).probes, std::vector<int>{1});
        ProbeDone(schedule, 1, Answer::Taken, 0);
        ASSERT_EQ(schedule.TakeDue(0).logins, std::vector<int>{1});
        schedule.Finish(1, Outcome::LoggedIn, 0);
        schedule.Lost(1, 0, c.onlineMs);
        LoginSchedule::Entry entry;
        ASSERT_TRUE(schedule.Find(1, &entry));
        EXPECT_EQ(entry.dueMs - c.onlineMs, c.retryMs) << c.name;
        EXPECT_EQ(entry.loginFailures, c.retryMs > 0 ? 1 : 0) << c.name;
    }
    // Four logins broken at once: the fifth waits for the back-off, the operator's does not.
    LoginSchedule schedule;
    schedule.Queue(1, 0, 0);
    for (int64_t now : {0, 1000, 16000, 36000}) {
        schedule.TakeDue(now);
        ProbeDone(schedule, 1, Answer::Taken, now);
        ASSERT_EQ(schedule.TakeDue(now).logins, std::vector<int>{1}) << now;
        schedule.Finish(1, Outcome::LoggedIn, now);
        schedule.Lost(1, 0, now);
    }
    EXPECT_EQ(schedule.NextDueMs(), 66000);
    EXPECT_TRUE(schedule.TakeDue(65000).logins.empty());
    EXPECT_TRUE(schedule.Ask(1, 40000));
    EXPECT_TRUE(schedule.Take(1, 40000));
}

TEST(LoginSchedule, FirstFailureAndReturnAreToldOnce) {
    struct Case {
        const char* name;
        bool lost;
        bool back;
    } cases[] = {
        {"lost after a login", true, true},
        {"never online", false, false},
    };
    for (const Case& c : cases) {
        LoginSchedule schedule;
        if (c.lost)
            schedule.Lost(1, 0, 0);
        else
            schedule.Queue(1, 0, 0);
        ASSERT_EQ(schedule.TakeDue(0).probes, std::vector<int>{1}) << c.name;
        LoginSchedule::Change change = ProbeDone(schedule, 1, Answer::Silent, 0);
        EXPECT_TRUE(change.firstFailure) << c.name;
        const int64_t next = change.retryInMs;
        ASSERT_EQ(schedule.TakeDue(next).probes, std::vector<int>{1}) << c.name;
        change = ProbeDone(schedule, 1, Answer::Silent, next);
        EXPECT_FALSE(change.firstFailure) << c.name;
        const int64_t later = next + change.retryInMs;
        ASSERT_EQ(schedule.TakeDue(later).probes, std::vector<int>{1}) << c.name;
        change = ProbeDone(schedule, 1, Answer::Taken, later);
        EXPECT_EQ(change.retryInMs, 0) << c.name;
        ASSERT_EQ(schedule.TakeDue(later).logins, std::vector<int>{1}) << c.name;
        change = schedule.Finish(1, Outcome::LoggedIn, later);
        EXPECT_EQ(change.back, c.back) << c.name;
        EXPECT_EQ(change.downMs, later) << c.name;
        EXPECT_EQ(schedule.StateOf(1, nullptr), State::Online) << c.name;
    }
}

// Asked devices go first, then lost ones, then the rest by due time; a device whose address is not
// known to answer is probed first, and only answering ones have the maker's slots.
TEST(LoginSchedule, DueDevicesAreTakenInOrderWithinTheSlots) {
    LoginSchedule schedule;
    schedule.SetLimits({2, 1, 100});
    schedule.Queue(1, 0, 0);
    schedule.Queue(2, 0, 10);
    schedule.Queue(3, 1, 20);
    schedule.Queue(4, 1, 30);
    schedule.Queue(5, 2, 40);
    schedule.Lost(6, 1, 50);
    schedule.Queue(7, 0, 60);
    ASSERT_TRUE(schedule.Ask(7, 60));
    // 7 asked is logged in at once; the others are probed, 6 lost first.
    LoginSchedule::Due due = schedule.TakeDue(100);
    EXPECT_EQ(due.logins, std::vector<int>{7});
    EXPECT_EQ(due.probes, (std::vector<int>{6, 1, 2, 3, 4, 5}));
    for (int id : due.probes)
        ProbeDone(schedule, id, Answer::Taken, 100);
    // Maker 0 has one slot left (7 holds the other), maker 1 two.
    due = schedule.TakeDue(100);
    EXPECT_EQ(due.logins, (std::vector<int>{6, 1, 3, 5}));
    EXPECT_TRUE(due.probes.empty());
    EXPECT_TRUE(schedule.TakeDue(100).logins.empty());
    schedule.Finish(3, Outcome::LoggedIn, 100);
    EXPECT_EQ(schedule.TakeDue(100).logins, std::vector<int>{4}) << "maker 1's slot is free again";
    schedule.Finish(1, Outcome::LoggedIn, 100);
    EXPECT_EQ(schedule.TakeDue(100).logins, std::vector<int>{2});
    EXPECT_EQ(schedule.UnderWayOf(0), 2);
    EXPECT_TRUE(schedule.Queued().empty());
}

// Devices not known to answer cannot take the slots of those that do: addresses that never answer
// cost only probes, whatever their number, and logins of devices that cannot be probed or got no
// answer have a share of their own.
TEST(LoginSchedule, DevicesNotKnownToAnswerCannotTakeTheSlotsOfThoseThatDo) {
    LoginSchedule schedule;
    schedule.SetLimits({4, 1, 1000});
    // 1-300 never answer, 301-310 cannot be probed, 311-320 answer: mixed as a site's tree holds them.
    for (int id = 1; id <= 320; ++id)
        schedule.Queue(id, 0, 0);
    LoginSchedule::Due due = schedule.TakeDue(0);
    EXPECT_EQ(due.probes.size(), 320u);
    EXPECT_TRUE(due.logins.empty());
    for (int id = 1; id <= 320; ++id)
        ProbeDone(schedule, id, id <= 300 ? Answer::Silent : id <= 310 ? Answer::NotProbed : Answer::Taken, 0);
    // One slot for a device that cannot be probed, the other three for those that answered.
    due = schedule.TakeDue(0);
    EXPECT_EQ(due.logins, (std::vector<int>{301, 311, 312, 313}));
    EXPECT_TRUE(due.probes.empty());
    schedule.Finish(301, Outcome::Unreachable, 0);
    EXPECT_EQ(schedule.Unreachable(), 301) << "the devices still tried after a failure";
    EXPECT_EQ(schedule.TakeDue(0).logins, std::vector<int>{302});
    schedule.Finish(311, Outcome::LoggedIn, 0);
    schedule.Finish(312, Outcome::LoggedIn, 0);
    EXPECT_EQ(schedule.TakeDue(0).logins, (std::vector<int>{314, 315}));
}

// An address that takes the connection while its login gets no answer (a device that hangs): its
// next logins are doubtful until one succeeds.
TEST(LoginSchedule, ALoginWithoutAnswerMakesTheNextOnesDoubtful) {
    LoginSchedule schedule;
    schedule.SetLimits({4, 1, 1000});
    for (int id = 1; id <= 3; ++id)
        schedule.Queue(id, 0, 0);
    for (int id : schedule.TakeDue(0).probes)
        ProbeDone(schedule, id, Answer::Taken, 0);
    ASSERT_EQ(schedule.TakeDue(0).logins, (std::vector<int>{1, 2, 3}));
    schedule.Finish(1, Outcome::Unreachable, 0);
    schedule.Finish(2, Outcome::Unreachable, 0);
    LoginSchedule::Entry entry;
    ASSERT_TRUE(schedule.Find(1, &entry));
    EXPECT_TRUE(entry.mute);
    const int64_t later = entry.dueMs;
    for (int id : schedule.TakeDue(later).probes)
        ProbeDone(schedule, id, Answer::Taken, later);
    EXPECT_EQ(schedule.TakeDue(later).logins, std::vector<int>{1}) << "one doubtful login at a time";
    ASSERT_TRUE(schedule.Find(1, &entry));
    EXPECT_TRUE(entry.doubtful);
    schedule.Finish(1, Outcome::LoggedIn, later);
    EXPECT_EQ(schedule.TakeDue(later).logins, std::vector<int>{2});
    schedule.Finish(2, Outcome::LoggedIn, later);
    ASSERT_TRUE(schedule.Find(2, &entry));
    EXPECT_FALSE(entry.mute) << "a login that succeeded clears it";
}

// A probe given up (the device taken out and queued again, or asked for) keeps its number: its late
// answer finds the device's next probe and changes nothing, whatever either of them answers.
TEST(LoginSchedule, AnAnswerCountsOnlyForItsOwnProbe) {
    for (Answer stale : {Answer::Taken, Answer::Silent}) {
        for (Answer fresh : {Answer::Taken, Answer::Silent}) {
            for (bool asked : {false, true}) {
                LoginSchedule schedule;
                schedule.Queue(1, 0, 0);
                ASSERT_EQ(schedule.TakeDue(0).probes, std::vector<int>{1});
                const uint32_t first = schedule.ProbeOf(1);
                if (asked) {
                    // The operator's login fails; the device is probed again at its next turn.
                    ASSERT_TRUE(schedule.Ask(1, 0));
                    ASSERT_EQ(schedule.TakeDue(0).logins, std::vector<int>{1});
                    schedule.Finish(1, Outcome::Unreachable, 0);
                } else {
                    schedule.Remove(1);
                    schedule.Queue(1, 0, 0);
                }
                const int64_t next = schedule.NextDueMs();
                ASSERT_EQ(schedule.TakeDue(next).probes, std::vector<int>{1});
                const uint32_t second = schedule.ProbeOf(1);
                ASSERT_NE(first, second);
                EXPECT_FALSE(schedule.ProbeDone(1, first, stale, next).known);
                LoginSchedule::Entry entry;
                ASSERT_TRUE(schedule.Find(1, &entry));
                EXPECT_EQ(entry.state, State::Probing);
                EXPECT_TRUE(schedule.TakeDue(next).logins.empty());
                EXPECT_TRUE(schedule.ProbeDone(1, second, fresh, next).known);
                EXPECT_EQ(schedule.TakeDue(next).logins.size(), fresh == Answer::Taken ? 1u : 0u);
                EXPECT_FALSE(schedule.ProbeDone(1, second, fresh, next).known) << "answered once";
            }
        }
    }
}

// The probes under way are bounded; the rest wait for a free one.
TEST(LoginSchedule, ProbesAreBounded) {
    LoginSchedule schedule;
    schedule.SetLimits({32, 8, 3});
    for (int id = 1; id <= 5; ++id)
        schedule.Queue(id, 0, 0);
    EXPECT_EQ(schedule.TakeDue(0).probes, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(schedule.TakeDue(0).probes.empty());
    EXPECT_EQ(schedule.Count(State::Probing), 3);
    ProbeDone(schedule, 2, Answer::Refused, 0);
    EXPECT_EQ(schedule.TakeDue(0).probes, std::vector<int>{4});
    // A probe's answer for a device taken out meanwhile changes nothing.
    schedule.Remove(1);
    EXPECT_FALSE(ProbeDone(schedule, 1, Answer::Taken, 0).known);
    EXPECT_FALSE(schedule.Find(1, nullptr));
}

// A login that has not ended within kStepAsideMs gives its maker's slot to the next device and holds
// one of the pool of logins stepped aside, as long as the pool has room. The logins stepped aside end
// as any other.
TEST(LoginSchedule, ALoginNotAnsweredSoonStepsAsideWithinItsPool) {
    LoginSchedule schedule;
    schedule.SetLimits({2, 1, 1000, 3});
    for (int id = 1; id <= 8; ++id)
        schedule.Queue(id, 0, 0);
    for (int id : schedule.TakeDue(0).probes)
        ProbeDone(schedule, id, Answer::Taken, 0);
    EXPECT_EQ(schedule.TakeDue(0).logins, (std::vector<int>{1, 2}));
    const int64_t step = LoginSchedule::kStepAsideMs;
    EXPECT_EQ(schedule.NextStepAsideMs(), step);
    EXPECT_TRUE(schedule.TakeDue(step - 1).logins.empty()) << "still within its moment";
    EXPECT_EQ(schedule.TakeDue(step).logins, (std::vector<int>{3, 4}));
    LoginSchedule::Entry entry;
    ASSERT_TRUE(schedule.Find(1, &entry));
    EXPECT_TRUE(entry.aside);
    EXPECT_EQ(schedule.NextStepAsideMs(), 2 * step);
    // The pool holds three: 3 steps aside, 4 keeps its slot; one slot is left for 5.
    EXPECT_EQ(schedule.TakeDue(2 * step).logins, std::vector<int>{5});
    EXPECT_EQ(schedule.NextStepAsideMs(), -1) << "the pool is full";
    EXPECT_TRUE(schedule.TakeDue(10 * step).logins.empty());
    // A login stepped aside that ends without an answer frees its place in the pool, and the device
    // is doubtful from then on.
    schedule.Finish(1, Outcome::Silent, 10 * step);
    ASSERT_TRUE(schedule.Find(1, &entry));
    EXPECT_FALSE(entry.aside);
    EXPECT_TRUE(entry.mute);
    EXPECT_EQ(schedule.TakeDue(10 * step).logins, std::vector<int>{6}) << "4 stepped aside, its slot went to 6";
    EXPECT_EQ(schedule.UnderWayOf(0), 5);
}

// A doubtful login (its device's last login got no answer) steps aside from the doubtful share alike,
// so devices that hang, lost together, are all tried again at once.
TEST(LoginSchedule, ADoubtfulLoginStepsAsideFromItsShare) {
    LoginSchedule schedule;
    schedule.SetLimits({4, 1, 1000, 100});
    for (int id = 1; id <= 3; ++id)
        schedule.Lost(id, 0, 0);
    for (int id : schedule.TakeDue(0).probes)
        ProbeDone(schedule, id, Answer::Taken, 0);
    ASSERT_EQ(schedule.TakeDue(0).logins, (std::vector<int>{1, 2, 3}));
    for (int id = 1; id <= 3; ++id)
        schedule.Finish(id, Outcome::Silent, 5000);
    for (int id : schedule.TakeDue(5000).probes)
        ProbeDone(schedule, id, Answer::Taken, 5000);
    EXPECT_EQ(schedule.TakeDue(5000).logins, std::vector<int>{1}) << "one doubtful login at a time";
    const int64_t step = LoginSchedule::kStepAsideMs;
    EXPECT_EQ(schedule.TakeDue(5000 + step).logins, std::vector<int>{2});
    EXPECT_EQ(schedule.TakeDue(5000 + 2 * step).logins, std::vector<int>{3});
}

// The devices queued whose first turn has not ended: a failed probe or login, or a login, ends it; a
// lost device has had its first turn, and a device edited during its login has its first turn again.
TEST(LoginSchedule, FirstTurnsLeftCountsTheDevicesNotYetTold) {
    LoginSchedule schedule;
    for (int id = 1; id <= 4; ++id)
        schedule.Queue(id, 0, 0);
    schedule.Lost(5, 0, 0);
    EXPECT_EQ(schedule.FirstTurnsLeft(), 4);
    for (int id : schedule.TakeDue(0).probes)
        ProbeDone(schedule, id, id == 1 ? Answer::Silent : Answer::Taken, 0);
    EXPECT_EQ(schedule.FirstTurnsLeft(), 3) << "1 was found unreachable";
    EXPECT_EQ(schedule.TakeDue(0).logins, (std::vector<int>{5, 2, 3, 4}));
    EXPECT_EQ(schedule.FirstTurnsLeft(), 3) << "under way";
    schedule.Finish(2, Outcome::LoggedIn, 0);
    schedule.Finish(3, Outcome::Silent, 0);
    schedule.Finish(5, Outcome::LoggedIn, 0);
    EXPECT_EQ(schedule.FirstTurnsLeft(), 1);
    schedule.Finish(4, Outcome::Edited, 0);
    EXPECT_EQ(schedule.FirstTurnsLeft(), 1) << "4 logs in again with its new settings";
    schedule.Remove(4);
    EXPECT_EQ(schedule.FirstTurnsLeft(), 0);
}

// A maker whose logins hang holds up only its own devices: however many of two makers are under way,
// a third maker's device is taken.
TEST(LoginSchedule, MakersWhoseLoginsHangHoldUpNoOtherMaker) {
    LoginSchedule schedule;
    schedule.SetLimits({32, 8, 1000, 0}); // no login steps aside: the makers' slots alone
    for (int id = 1; id <= 80; ++id)
        schedule.Queue(id, id <= 40 ? 0 : 4, 0);
    for (int id : schedule.TakeDue(0).probes)
        ProbeDone(schedule, id, Answer::Taken, 0);
    EXPECT_EQ(schedule.TakeDue(0).logins.size(), 64u);
    schedule.Queue(100, 5, 1000);
    for (int id : schedule.TakeDue(1000).probes)
        ProbeDone(schedule, id, Answer::Taken, 1000);
    EXPECT_EQ(schedule.TakeDue(1000).logins, std::vector<int>{100});
    EXPECT_EQ(schedule.UnderWayOf(0), 32);
    EXPECT_EQ(schedule.UnderWayOf(4), 32);
}

// A refused device waits for the operator; the operator's request takes it at once.
TEST(LoginSchedule, OnlyTheOperatorRetriesARefusedDevice) {
    LoginSchedule schedule;
    schedule.Queue(1, 0, 0);
    schedule.TakeDue(0);
    ProbeDone(schedule, 1, Answer::Taken, 0);
    ASSERT_EQ(schedule.TakeDue(0).logins, std::vector<int>{1});
    const LoginSchedule::Change change = schedule.Finish(1, Outcome::Credentials, 0);
    EXPECT_EQ(change.retryInMs, -1);
    EXPECT_EQ(schedule.StateOf(1, nullptr), State::Refused);
    const LoginSchedule::Due due = schedule.TakeDue(3600 * 1000);
    EXPECT_TRUE(due.logins.empty() && due.probes.empty());
    EXPECT_EQ(schedule.NextDueMs(), -1);
    EXPECT_TRUE(schedule.Ask(1, 5000));
    EXPECT_EQ(schedule.TakeDue(5000).logins, std::vector<int>{1}) << "asked: no probe first";
    EXPECT_FALSE(schedule.Ask(2, 5000)) << "not in the schedule";
}

// The operator waits to hear how the login after an edit ends: its first failure says so, once.
TEST(LoginSchedule, TheFailureTheOperatorWaitsForIsToldOnce) {
    struct Case {
        const char* name;
        Answer probe;
        Outcome login;
        bool told;
    } cases[] = {
        {"wrong password", Answer::Taken, Outcome::Credentials, true},
        {"busy", Answer::Taken, Outcome::Refused, true},
        {"nothing answers", Answer::Silent, Outcome::LoggedIn, true},
        {"logged in", Answer::Taken, Outcome::LoggedIn, false},
    };
    for (const Case& c : cases) {
        LoginSchedule schedule;
        schedule.Queue(1, 0, 0);
        schedule.TakeDue(0);
        ProbeDone(schedule, 1, Answer::Taken, 0);
        schedule.TakeDue(0);
        schedule.Finish(1, Outcome::LoggedIn, 0);
        ASSERT_TRUE(schedule.TellNext(1));
        schedule.Lost(1, 0, 20000);
        schedule.TakeDue(20000);
        LoginSchedule::Change change = ProbeDone(schedule, 1, c.probe, 20000);
        if (c.probe == Answer::Taken) {
            EXPECT_FALSE(change.tell) << c.name;
            schedule.TakeDue(20000);
            change = schedule.Finish(1, c.login, 20000);
        }
        EXPECT_EQ(change.tell, c.told) << c.name;
        if (schedule.StateOf(1, nullptr) == State::Online)
            continue;
        schedule.Ask(1, 90000);
        schedule.Take(1, 90000);
        EXPECT_FALSE(schedule.Finish(1, Outcome::Refused, 90000).tell) << c.name << ": told once";
    }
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
        schedule.TakeDue(0);
        ProbeDone(schedule, 1, Answer::Taken, 0);
        ASSERT_EQ(schedule.TakeDue(0).logins, std::vector<int>{1});
        c.lose(schedule);
        EXPECT_EQ(schedule.SpoiltBy(1, 0), LoginSchedule::Spoilt::Lost) << c.name;
        const LoginSchedule::Change change = schedule.Finish(1, c.answer, 100);
        EXPECT_EQ(change.retryInMs, 0) << c.name;
        EXPECT_EQ(schedule.StateOf(1, nullptr), State::Waiting) << c.name;
        EXPECT_EQ(schedule.TakeDue(100).probes, std::vector<int>{1}) << c.name;
    }
    // A handle lost before any device held it spoils only the login that got that handle.
    LoginSchedule schedule;
    schedule.Queue(1, 4, 0);
    schedule.Queue(2, 4, 0);
    schedule.Queue(3, 5, 0);
    for (int id : schedule.TakeDue(0).probes)
        ProbeDone(schedule, id, Answer::Taken, 0);
    ASSERT_EQ(schedule.TakeDue(0).logins.size(), 3u);
    EXPECT_EQ(schedule.NoteLostHandle(4, 8100), 2);
    EXPECT_EQ(schedule.SpoiltBy(1, 8100), LoginSchedule::Spoilt::Lost);
    EXPECT_EQ(schedule.SpoiltBy(2, 8200), LoginSchedule::Spoilt::No);
    EXPECT_EQ(schedule.SpoiltBy(3, 8100), LoginSchedule::Spoilt::No);
}

TEST(LoginSchedule, RemovedWhileUnderWayIsCalledOff) {
    LoginSchedule schedule;
    schedule.Queue(1, 0, 0);
    schedule.TakeDue(0);
    ProbeDone(schedule, 1, Answer::Taken, 0);
    ASSERT_EQ(schedule.TakeDue(0).logins, std::vector<int>{1});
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
