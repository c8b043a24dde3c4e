/*
 * Numbers losses and logins on one counter, so that comparing two numbers tells which came first.
 * A login takes its number on construction; its destructor gives it back and drops the losses no
 * remaining login can match. The functions ending in Locked need m_lock held by the caller.
 */
#include "LoginLossWatch.h"

#include <iterator>

LoginLossWatch::UnderWay::UnderWay(LoginLossWatch& watch) : m_watch(watch) {
    std::lock_guard<std::mutex> lock(m_watch.m_lock);
    // With 5 losses noted, a login beginning now gets 6: loss 5 is older than it, loss 6 would
    // fail it.
    m_since = m_watch.m_noted + 1;
    m_watch.m_since.insert(m_since);
}

LoginLossWatch::UnderWay::~UnderWay() {
    std::lock_guard<std::mutex> lock(m_watch.m_lock);
    // Erased by iterator: logins begun with no loss between them share a number, and erasing by
    // value would remove them all.
    m_watch.m_since.erase(m_watch.m_since.find(m_since));
    m_watch.ForgetOldLossesLocked();
}

bool LoginLossWatch::TakeLossLocked(const UnderWay& login, int vendorLogin) {
    const auto lost = m_lost.find(vendorLogin);
    if (lost == m_lost.end())
        return false;
    const bool sinceBegun = lost->second >= login.m_since;
    m_lost.erase(lost);
    return sinceBegun;
}

void LoginLossWatch::ForgetOldLossesLocked() {
    if (m_since.empty()) {
        m_lost.clear();
        return;
    }
    // No login under way began before the oldest one: a loss noted before it fails none.
    const uint64_t oldest = *m_since.begin();
    for (auto it = m_lost.begin(); it != m_lost.end();)
        it = it->second < oldest ? m_lost.erase(it) : std::next(it);
}
