/*
 * Translates between SDK handles and the pool's handles on the way to the host's callbacks.
 * ReportLost looks a login up and KeepLogin maps it under the same lock of m_loginLosses, so a
 * loss during a login either finds the mapping or is remembered for KeepLogin to find.
 */
#include "PoolAdapter.h"

#include <QtGlobal>

void PoolAdapter::ReportLost(int vendorLogin) {
    int own = -1;
    // Only the lookup runs under the watch's lock; the host is called after it is released. own
    // stays negative for an unmapped login.
    m_loginLosses.NoteLost(vendorLogin, [&](int login) {
        own = m_pool.ToOwnHandle(login, HandleKind::Login);
        return own >= 0;
    });
    m_callbacks.ReportLoginLost(own);
}

int PoolAdapter::KeepLogin(const LoginLossWatch::UnderWay& login, int vendorLogin,
                           const std::function<void(int vendorLogin)>& close) {
    int own = 0;
    const bool kept = m_loginLosses.Keep(login, vendorLogin, [&] {
        own = m_pool.AllocHandle();
        if (own != 0)
            m_pool.MapHandles(vendorLogin, own, HandleKind::Login);
    });
    if (!kept)
        qDebug("the connection of SDK login %d was lost during the login: the login fails", vendorLogin);
    // own is 0 both when the login was lost, as the lambda never ran, and when the pool had no
    // handle left. close runs outside the watch's lock.
    if (own == 0)
        close(vendorLogin);
    return own;
}

void PoolAdapter::ReportStreamBroken(int vendorStream) const {
    m_callbacks.ReportStreamBroken(m_pool.ToOwnHandle(vendorStream, HandleKind::Stream));
}

void PoolAdapter::ReportMessage(int vendorLogin, int kind, const uint8_t* row) const {
    const int own = m_pool.ToOwnHandle(vendorLogin, HandleKind::Login);
    const auto slot = m_callbacks.MessageSlot();
    if (own < 0 || !slot.callback)
        return;
    slot.callback(own, kind, row, kDeviceMessageRowSize, slot.user);
}
