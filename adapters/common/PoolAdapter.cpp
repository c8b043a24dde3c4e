#include "PoolAdapter.h"

void PoolAdapter::ReportLost(int vendorLogin) const {
    m_callbacks.ReportLoginLost(m_pool.ToOwnHandle(vendorLogin, HandleKind::Login));
}

void PoolAdapter::ReportMessage(int vendorLogin, int kind, const uint8_t* row) const {
    const int own = m_pool.ToOwnHandle(vendorLogin, HandleKind::Login);
    const CallbackSlots::Message slot = m_callbacks.MessageSlot();
    if (own < 0 || !slot.callback)
        return;
    slot.callback(own, kind, row, kDeviceMessageRowSize, slot.user);
}
