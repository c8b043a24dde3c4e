#pragma once

// Losses of SDK logins that an adapter's LoginDevice has not answered yet. Between the SDK's login
// and the adapter's answer lie the adapter's own login steps (an alarm channel, an alarm listener,
// a configuration read); a connection lost meanwhile is reported for an SDK login the host does
// not hold yet. While a login is under way such losses are remembered, and the login that owns one
// fails instead of answering a dead login as online.
//
// Each remembered loss carries its number in the order losses were noted, and each login the
// number its first possible loss would get: a loss noted before a login began belongs to an SDK
// login closed before it (an SDK reuses its numbers), so it never fails that login, however long
// other logins keep the watch busy.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

class LoginLossWatch {
public:
    // Brackets one LoginDevice, from before the SDK's login to its answer.
    class UnderWay {
    public:
        explicit UnderWay(LoginLossWatch& watch);
        ~UnderWay();
        UnderWay(const UnderWay&) = delete;
        UnderWay& operator=(const UnderWay&) = delete;

    private:
        friend class LoginLossWatch;
        LoginLossWatch& m_watch;
        uint64_t m_since; // the number of the first loss noted after this login began
    };

    // A loss of an SDK login. Under the watch's lock, held(vendorLogin) tells whether the host
    // already holds the login (then its loss is the host's to hear); one it does not hold is
    // remembered while a login is under way. Answers held's answer.
    template <typename Held> bool NoteLost(int vendorLogin, Held held) {
        std::lock_guard<std::mutex> lock(m_lock);
        const bool known = held(vendorLogin);
        if (!known && !m_since.empty())
            m_lost[vendorLogin] = ++m_noted;
        return known;
    }

    // The end of the steps of the login under way: false when its SDK login was lost since the
    // login began; otherwise runs hand() (which makes the login one the host holds) under the
    // watch's lock, so that a later loss is no longer remembered but reported.
    template <typename Hand> bool Keep(const UnderWay& login, int vendorLogin, Hand hand) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (TakeLossLocked(login, vendorLogin))
            return false;
        hand();
        return true;
    }

private:
    // Whether vendorLogin was lost since login began; forgets what was remembered of it.
    bool TakeLossLocked(const UnderWay& login, int vendorLogin);
    // Forgets the losses noted before the oldest login still under way began.
    void ForgetOldLossesLocked();

    std::mutex m_lock;               // everything below
    uint64_t m_noted = 0;            // the number of the last loss remembered
    std::multiset<uint64_t> m_since; // of each login under way
    std::map<int, uint64_t> m_lost;  // SDK login -> number of its last loss remembered
};
