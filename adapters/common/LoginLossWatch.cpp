#include "LoginLossWatch.h"

LoginLossWatch::UnderWay::UnderWay(LoginLossWatch& watch) : m_watch(watch) {
    std::lock_guard<std::mutex> lock(m_watch.m_lock);
    ++m_watch.m_underWay;
}

LoginLossWatch::UnderWay::~UnderWay() {
    std::lock_guard<std::mutex> lock(m_watch.m_lock);
    // With no login under way, no remembered loss can belong to one any more.
    if (--m_watch.m_underWay == 0)
        m_watch.m_lost.clear();
}
