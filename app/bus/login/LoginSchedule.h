#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

// The login lifecycle of every device the client keeps logged in: waiting for its turn, its address
// being probed, a login under way, online, or refused for its user name or password (then it waits
// for the operator). It only decides; the login module runs the probes and the logins and tells it
// how each one ended.
//
// A device not known to answer is not logged in blindly: its turn is first a probe of its address
// (a TCP connect, many at once, cheap for the client and for the device), and only an address that
// took the connection gets a login. Logins of devices whose address answered the probe have their
// maker's slots; logins of devices that cannot be probed (a host name, a DDNS or peer-to-peer device)
// or whose last login got no answer although their address took the connection have a smaller
// budget of their own within them, so that devices that do not answer cannot take the slots of those
// that do. A maker's slots are its own: a maker whose logins hang holds up no other maker.
//
// An address that takes the connection may still never answer the login (a device that hangs): that
// is known only once the adapter's login wait has passed. So a login that has run kStepAsideMs
// without ending steps aside: it gives its maker's slot to the next device and holds one of a pool of
// its own for the rest of its wait (shared by all makers, as large as the descriptors and threads
// allow), so that devices that take the connection and say nothing cost the answering ones no more
// than that short moment each; a doubtful login steps aside from its share alike. A login that has
// stepped aside and ends without an answer makes the device's next logins doubtful, as any login
// without an answer does.
//
// Turns: a device lost after a login has its address probed at once and then about every second,
// however long it stays away, so that it is logged in within a few seconds of answering again; a
// device never reached since it was queued after 5, 10, 20, 40, 60 and from then on every 120 s.
// A failed login makes the device wait 1, 15, 20, 30, 45 and from then on 60 s for its next login
// (once lost after a login) or 5, 10, 20, 40, 60, 120 s (never reached), but a device lost after a
// login whose login got no answer (it hangs) is tried again as soon as that login has waited, its
// unanswered logins counted nowhere, so that it is back within one login wait; a device lost within
// kShortLivedMs of its login counts as a failed login, and no device gets more than kLoginsPerMinute
// logins in any minute, whatever it answers (the operator's own requests excepted).
//
// Times are milliseconds of the caller's steady clock. Not thread-safe: the caller locks.
class LoginSchedule {
public:
    enum class State { Waiting, Probing, UnderWay, Online, Refused };

    // How a login ended.
    enum class Outcome {
        LoggedIn,
        Unreachable, // nothing answered, it broke off, or the failure had no reason
        Silent,      // the address took the connection, and the login got no answer
        Refused,     // refused by the device for a reason of its own (busy, too many users)
        Credentials, // the user name or password was refused, or the account is locked
        Gone,        // no record or no adapter: the device leaves the schedule
        Edited,      // how the device is reached changed meanwhile: what the login got says nothing
    };

    // What the probe of a device's address found.
    enum class Answer {
        Taken,     // the address took the connection: the device is logged in now
        Refused,   // the connection was refused
        Silent,    // nothing answered
        NotProbed, // the address cannot be probed: the device is logged in within the budget of its own
    };

    // A device online for less than this before its loss counts as a failed login.
    static constexpr int64_t kShortLivedMs = 10000;
    // The most logins one device gets in any minute without the operator (once lost after a login,
    // those it did not answer not counted).
    static constexpr int kLoginsPerMinute = 4;
    // The wait between two probes of a lost device's address.
    static constexpr int64_t kLostProbeMs = 1000;
    // How long a login holds its maker's slot before it steps aside (an answering device has
    // answered by then; nothing is given up, its login runs on).
    static constexpr int64_t kStepAsideMs = 100;

    struct Entry {
        int deviceId = 0;
        int fac = 0; // the maker it is logged in through, or is to be
        State state = State::Waiting;
        bool wasOnline = false; // lost after a login: the quick back-off
        bool asked = false;     // the operator asked for it: ahead of every other
        bool calledOff = false; // under way, and logged out or taken out meanwhile
        bool lost = false;      // under way, and its connection was lost meanwhile
        int failures = 0;       // failed probes and logins since it was queued, lost or asked for
        int loginFailures = 0;  // failed logins since it was last online for a while
        bool answers = false;   // its address took the probe's connection, and no login failed since
        bool mute = false;      // a login got no answer although the address took the connection
        bool unprobed = false;  // its address cannot be probed
        bool doubtful = false;  // under way within the budget of devices not known to answer
        bool aside = false;     // under way, and stepped aside from its maker's slot
        bool tell = false;      // the operator waits to hear whether its next login fails
        uint32_t probe = 0;     // probing: the probe whose answer alone counts
        int64_t dueMs = 0;
        int64_t sinceMs = 0;          // when it went waiting
        int64_t onlineSinceMs = 0;    // when it was last logged in
        int64_t startedMs = 0;        // under way: when its login began
        std::deque<int64_t> logins;   // when its last logins began, at most kLoginsPerMinute
        std::vector<int> lostHandles; // losses of its maker's handles that matched no device meanwhile
    };

    // What the end of a probe or a login means for the log.
    struct Change {
        bool known = false;        // the device was probed or under way in the schedule
        bool calledOff = false;    // the login is to be undone
        bool firstFailure = false; // the device has just been found unreachable or refused
        bool back = false;         // logged in again after a loss and at least one failure
        bool tell = false;         // a failure the operator waits to hear of
        bool wasOnline = false;    // the device had been online since it was queued
        int failures = 0;          // failures before this outcome
        int64_t downMs = 0;        // how long it was waiting before it came back
        int64_t retryInMs = -1;    // -1: not tried again without the operator
    };

    struct Limits {
        int perMaker = 32;        // logins of one maker at once
        int doubtfulPerMaker = 8; // of them, logins of devices not known to answer
        int probes = 1024;        // probes at once
        int aside = 256;          // logins stepped aside at once, all makers together
    };

    // The turns due now: addresses to probe and devices to log in.
    struct Due {
        std::vector<int> probes;
        std::vector<int> logins;
        int left = 0;    // devices due that found no free slot or probe
        int sure = 0;    // probes and logins that are not doubtful, taken or left
        int holding = 0; // devices online, under way or probed afterwards
    };

    void SetLimits(Limits limits) { m_limits = limits; }
    const Limits& GetLimits() const { return m_limits; }

    // A device that is to be logged in (at start-up, after it was added): due at once. Nothing when
    // the schedule holds it already.
    void Queue(int deviceId, int fac, int64_t nowMs);
    // An online device's connection was lost: due at once (after a short login, with the back-off).
    // Under way, the login fails when it ends and the device waits again.
    void Lost(int deviceId, int fac, int64_t nowMs);
    // The operator asks for a login now: the device goes ahead of every other, a refused one too.
    // False when the schedule does not hold it, or it is online.
    bool Ask(int deviceId, int64_t nowMs);
    // The operator waits to hear whether the device's next login fails (it is logged in again after
    // an edit): the next failure of a probe or a login says so once. False when the schedule does
    // not hold it.
    bool TellNext(int deviceId);
    // Takes the device out; a login under way is called off and ends it.
    void Remove(int deviceId);
    // Keeps the maker a waiting or refused device is to be logged in through; one under way keeps
    // the maker its login goes through.
    void SetMaker(int deviceId, int fac);
    // The turns due now, asked devices first, then lost ones, then the rest by due time, as many as
    // the free slots and probes allow; they are probing or under way from here on. Logins under way
    // for kStepAsideMs step aside first, as far as their pool has room.
    Due TakeDue(int64_t nowMs);
    // Takes one waiting or refused device now, due or not. False when it is under way, online or unknown.
    bool Take(int deviceId, int64_t nowMs);
    // The probe of the device's address under way (0: none); each probe taken has a number of its own.
    uint32_t ProbeOf(int deviceId) const;
    // The end of a probe taken before. The answer of a probe given up meanwhile (the device was asked
    // for, taken out, or probed again since) changes nothing.
    Change ProbeDone(int deviceId, uint32_t probe, Answer answer, int64_t nowMs);
    // The end of a login taken before. Edited: the device is due again at once, ahead of the
    // others and without a probe, with its failures forgotten (unless it was called off meanwhile).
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
    // When the next login under way is to step aside; -1 when none is (or their pool is full).
    int64_t NextStepAsideMs() const;
    bool Find(int deviceId, Entry* entry) const;
    State StateOf(int deviceId, bool* known) const;
    // Waiting devices by due time (a refused one after them), and the number in one state.
    std::vector<int> Queued() const;
    int Count(State state) const;
    int UnderWayOf(int fac) const;
    // Devices not online that have failed at least once and are still tried: waiting, probed or
    // under way.
    int Unreachable() const;

    // Devices queued whose first turn has not yet ended: never online since, and neither probed nor
    // logged in without success.
    int FirstTurnsLeft() const { return m_firstTurns; }

    // The wait for the next login after the given number of failed logins.
    static int64_t BackOffMs(bool wasOnline, int failures);

private:
    // Keeps m_firstTurns for the device across a change of its entry.
    class FirstTurnWatch {
    public:
        FirstTurnWatch(LoginSchedule& schedule, int deviceId);
        ~FirstTurnWatch();

    private:
        LoginSchedule& m_schedule;
        const int m_deviceId;
        const bool m_was;
    };
    bool InFirstTurn(int deviceId) const;

    // The first moment the device may begin a login without the operator: after its back-off, and
    // with no more than kLoginsPerMinute logins in the minute before.
    static int64_t LoginFreeMs(const Entry& e, int64_t afterMs);
    static void NoteLogin(Entry& e, int64_t nowMs);
    static int64_t ProbeStepMs(const Entry& e);

    std::map<int, Entry> m_entries;
    Limits m_limits;
    uint32_t m_lastProbe = 0;
    int m_firstTurns = 0;
};
