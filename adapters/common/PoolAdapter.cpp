#include "PoolAdapter.h"

void PoolAdapter::ReportLost(int vendorLogin) const {
    m_callbacks.ReportLoginLost(m_pool.ToOwnHandle(vendorLogin, HandleKind::Login));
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
