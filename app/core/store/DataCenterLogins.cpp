// DataCenter: what a device login reads from the store and what it writes back.
#include "DataCenter.h"

// Settings and status are copied under one hold of the device lock, so the ticket is a matching
// pair. An unknown id returns false and leaves the ticket as it was.
bool DataCenter::ReadLoginTicket(int id, DeviceLoginTicket* ticket) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    const DEVICE_INFO* device = m_devices.value(id, nullptr);
    if (!device)
        return false;
    ticket->settings.CopyDeviceInfo(*device);
    ticket->status = GetDeviceStatus(id);
    return true;
}

DeviceLoginStored DataCenter::StoreLoginOutcome(int id, const DeviceLoginOutcome& outcome) {
    DeviceLoginStored stored;
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    const DEVICE_INFO* device = m_devices.value(id, nullptr);
    if (!device)
        return stored;
    // The device may have been edited while the login ran. An outcome reached with other settings
    // than the stored ones is dropped whole, and the caller gets the present settings in now.
    if (CompareDevices(*device, outcome.settings) != 0) {
        stored.state = DeviceLoginStored::State::Changed;
        stored.now.CopyDeviceInfo(*device);
        return stored;
    }
    const bool login = outcome.answer.LoginHandle != 0;
    if (login || (device->bIp == 2 && outcome.answer.bIp == 2))
        StoreLoginResult(id, outcome.answer);
    if (login) {
        if (outcome.named)
            SetDeviceChannelNames(id, outcome.names);
        if (outcome.talks)
            SetDeviceTalkAbility(id, outcome.formats);
        // The status lock is taken while the device lock is held. Code that needs both must take
        // them in this order, or two threads can deadlock.
        std::lock_guard<std::mutex> status(m_statusMutex);
        m_status.insert(id, 2);
        m_loginRefusals.remove(id);
        m_loginFailures.remove(id);
    } else {
        std::lock_guard<std::mutex> status(m_statusMutex);
        if (outcome.failure != 0) {
            // Compared before the insert below overwrites the old code. A first failure 7 counts
            // as changed, a second 7 does not, a following 9 does. A successful login removes the
            // entry, so 7 counts as changed again after it.
            stored.failureChanged = m_loginFailures.value(id, 0) != outcome.failure;
            m_loginFailures.insert(id, outcome.failure);
        }
        if (outcome.refusal != 0) {
            m_loginRefusals.insert(id, outcome.refusal);
            // A device lost before shows offline, not reconnecting: nothing logs it in without the
            // operator.
            if (m_status.value(id, 0) == 3)
                m_status.insert(id, 0);
        }
    }
    stored.state = DeviceLoginStored::State::Stored;
    stored.now.CopyDeviceInfo(*m_devices.value(id));
    return stored;
}
