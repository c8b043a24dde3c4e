#pragma once

// Losses of SDK logins that an adapter's LoginDevice has not answered yet. Between the SDK's login
// and the adapter's answer lie the adapter's own login steps (an alarm channel, an alarm listener,
// a configuration read); a connection lost meanwhile is reported for an SDK login the host does
// not hold yet. While a login is under way such losses are remembered, and the login that owns one
// fails instead of answering a dead login as online.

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
        LoginLossWatch& m_watch;
    };

    // A loss of an SDK login. Under the watch's lock, held(vendorLogin) tells whether the host
    // already holds the login (then its loss is the host's to hear); one it does not hold is
    // remembered while a login is under way. Answers held's answer.
    template <typename Held> bool NoteLost(int vendorLogin, Held held) {
        std::lock_guard<std::mutex> lock(m_lock);
        const bool known = held(vendorLogin);
        if (!known && m_underWay > 0)
            m_lost.insert(vendorLogin);
        return known;
    }

    // The end of a login's own steps: false when its SDK login was lost since the login began;
    // otherwise runs hand() (which makes the login one the host holds) under the watch's lock, so
    // that a later loss is no longer remembered but reported.
    template <typename Hand> bool Keep(int vendorLogin, Hand hand) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_lost.erase(vendorLogin) > 0)
            return false;
        hand();
        return true;
    }

private:
    std::mutex m_lock; // everything below
    int m_underWay = 0;
    std::set<int> m_lost; // SDK logins lost while logins were under way
};
