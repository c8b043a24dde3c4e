#pragma once

#include <cstdint>
#include <map>
#include <vector>

// The login lifecycle of every device the client keeps logged in: waiting for a login and when it
// is due, under way, online, or refused for its user name or password (then it waits for the
// operator). It only decides; the login module runs the calls and tells it how each one ended.
//
// Back-off: a device lost after a login is tried at once, then after 1, 2, 3, 5, 8, 13, 20, 30, 45
// and from then on every 60 s; a device never reached since it was queued after 5, 10, 20, 40, 60
// and from then on every 120 s. A device is tried no more often than that, however many there are.
// At most Limits::inFlight logins run at once, at most Limits::perMaker of one maker.
//
// Times are milliseconds of the caller's steady clock. Not thread-safe: the caller locks.
class LoginSchedule {
public:
    enum class State { Waiting, UnderWay, Online, Refused };

    // How a login ended.
    enum class Outcome {
        LoggedIn,
        Unreachable, // nothing answered, or the failure had no reason
        Refused,     // refused by the device for a reason of its own (busy, too many users)
        Credentials, // the user name or password was refused, or the account is locked
        Gone,        // no record or no adapter: the device leaves the schedule
        Edited,      // how the device is reached changed meanwhile: what the login got says nothing
    };

    struct Entry {
        int deviceId = 0;
        int fac = 0; // the maker it is logged in through, or is to be
        State state = State::Waiting;
        bool wasOnline = false; // lost after a login: the quick back-off
        bool asked = false;     // the operator asked for it: ahead of every other
        bool calledOff = false; // under way, and logged out or taken out meanwhile
        bool lost = false;      // under way, and its connection was lost meanwhile
        int failures = 0;       // failed logins since it was queued, lost or asked for
        int64_t dueMs = 0;
        int64_t sinceMs = 0;          // when it went waiting
        std::vector<int> lostHandles; // losses of its maker's handles that matched no device meanwhile
    };

    // What the end of a login means for the log.
    struct Change {
        bool known = false;        // the device was under way in the schedule
        bool calledOff = false;    // the login is to be undone
        bool firstFailure = false; // the device has just been found unreachable or refused
        bool back = false;         // logged in after at least one failure
        int failures = 0;          // failures before this outcome
        int64_t downMs = 0;        // how long it was waiting before it came back
        int64_t retryInMs = -1;    // -1: not tried again without the operator
    };

    struct Limits {
        int inFlight = 64;
        int perMaker = 32;
    };

    void SetLimits(Limits limits) { m_limits = limits; }

    // A device that is to be logged in (at start-up, after it was added): due at once. Nothing when
    // the schedule holds it already.
    void Queue(int deviceId, int fac, int64_t nowMs);
    // An online device's connection was lost: due at once, then the quick back-off. Under way, the
    // login fails when it ends and the device waits again.
    void Lost(int deviceId, int fac, int64_t nowMs);
    // The operator asks for a login now: the device goes ahead of every other, a refused one too.
    // False when the schedule does not hold it, or it is online.
    bool Ask(int deviceId, int64_t nowMs);
    // Takes the device out; a login under way is called off and ends it.
    void Remove(int deviceId);
    // Keeps the maker a waiting or refused device is to be logged in through; one under way keeps
    // the maker its login goes through.
    void SetMaker(int deviceId, int fac);
    // The devices due now, asked ones first, then lost ones, then the rest by due time, as many as the
    // free slots allow; they are under way from here on.
    std::vector<int> TakeDue(int64_t nowMs);
    // Takes one waiting or refused device now, due or not. False when it is under way, online or unknown.
    bool Take(int deviceId);
    // The end of a login taken before. Edited: the device is due again at once, ahead of the
    // others, with its failures forgotten (unless it was called off meanwhile).
    Change Finish(int deviceId, Outcome outcome, int64_t nowMs);
    // A loss of one of fac's handles that matched no stored device: every login of fac under way
    // keeps it, and fails if that is the handle it got. The number of logins under way of fac.
    int NoteLostHandle(int fac, int handle);
    // The login of the device under way got a connection that was lost: it fails as a loss does.
    void MarkLost(int deviceId);
    // Whether a login of the device under way is to be undone: called off, or its connection lost
    // (the device's own, or the handle it got among the lost ones).
    enum class Spoilt { No, CalledOff, Lost };
    Spoilt SpoiltBy(int deviceId, int handle) const;

    // When the next waiting device falls due; -1 when none waits.
    int64_t NextDueMs() const;
    bool Find(int deviceId, Entry* entry) const;
    State StateOf(int deviceId, bool* known) const;
    // Waiting devices by due time (a refused one after them), and the number in one state.
    std::vector<int> Queued() const;
    int Count(State state) const;
    int UnderWayOf(int fac) const;

    // The wait after the given number of failures.
    static int64_t BackOffMs(bool wasOnline, int failures);

private:
    std::map<int, Entry> m_entries;
    Limits m_limits;
};
