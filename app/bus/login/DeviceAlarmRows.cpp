#include "DeviceAlarmRows.h"

#include "DeviceAdapterTypes.h"
#include "DeviceEventLog.h"

#include <QString>

#include <limits>

void DeviceAlarmRows::Reset(int deviceId) {
    DeviceEventLog::Release(deviceId); // the count of the lines of its last login's events held back
    std::lock_guard<std::mutex> locker(m_mutex);
    DeviceAlarmRow& row = m_rows[deviceId];
    row.deviceId = deviceId;
    row.Reset();
}

void DeviceAlarmRows::Remove(int deviceId) {
    DeviceEventLog::Release(deviceId);
    std::lock_guard<std::mutex> locker(m_mutex);
    m_rows.remove(deviceId);
}

bool DeviceAlarmRows::ApplyValue(DeviceAlarmRow::Section& section, int deviceId, int kind, int channel, uint8_t value,
                                 int64_t now) {
    const int i = channel;
    if (value == section.state[i] && static_cast<int8_t>(value) >= 0)
        return false;
    if (value != 0) {
        section.state[i] = value;
        section.onTime[i] = static_cast<uint32_t>(now);
        section.reportedOff[i] = 0;
        return true;
    }
    if (kind == DeviceMessageMotion) {
        // Motion is held on for the hold time; the refresh pass turns it off.
        if (now - section.onTime[i] < kHoldSeconds)
            return false;
        section.state[i] = 0;
        m_sink(deviceId, i, kind, 0, now, 1);
        return false;
    }
    section.state[i] = 0;
    if (!section.reportedOff[i]) {
        section.reportedOff[i] = 1;
        m_sink(deviceId, i, kind, 0, now, 1);
    }
    return false;
}

void DeviceAlarmRows::Compare(const FoldedDeviceMessage& message, int64_t now) {
    std::lock_guard<std::mutex> locker(m_mutex);
    auto it = m_rows.find(message.deviceId);
    if (it == m_rows.end())
        return;
    const int deviceId = message.deviceId;
    const int kind = message.kind;
    DeviceAlarmRow::Section& section = it->sections[kind];
    const bool motion = kind == DeviceMessageMotion;
    if (kind == DeviceMessageVideoLoss)
        DeviceEventLog::Write(
            deviceId, "before status",
            QStringLiteral("before status0: %1 status1: %2").arg(section.state[0]).arg(section.state[1]));
    for (int i = 0; i < message.channels; ++i) {
        if (!message.given[i])
            continue;
        // The first value as a message of its own; a start waits to carry the ones that follow.
        uint32_t starts = ApplyValue(section, deviceId, kind, i, message.initial[i], now) ? 1 : 0;
        if (message.later[i] && message.starts[i] > 0) {
            // The channel went on again while its messages waited, as often as they tell: one start
            // stands for all of them. Motion went on at most once more, and not at all while it is
            // held on.
            const bool held = motion && section.state[i] && now - section.onTime[i] < kHoldSeconds;
            if (!held) {
                if (motion && section.state[i]) {
                    section.state[i] = 0; // its hold had passed: it went off first
                    m_sink(deviceId, i, kind, 0, now, 1);
                }
                const uint32_t more = motion ? 1 : message.starts[i];
                starts = more > std::numeric_limits<uint32_t>::max() - starts ? std::numeric_limits<uint32_t>::max()
                                                                              : starts + more;
                section.state[i] = message.last[i] != 0 ? message.last[i] : 1;
                section.onTime[i] = static_cast<uint32_t>(now);
                section.reportedOff[i] = 0;
            }
        }
        if (starts > 0)
            m_sink(deviceId, i, kind, 1, now, starts);
        // The state the last message left.
        if (message.later[i] && message.last[i] == 0)
            ApplyValue(section, deviceId, kind, i, 0, now);
    }
    if (kind == DeviceMessageVideoLoss)
        DeviceEventLog::Write(
            deviceId, "after status",
            QStringLiteral("after status0: %1 status1: %2").arg(section.state[0]).arg(section.state[1]));
}

void DeviceAlarmRows::Refresh(int64_t now) {
    static const int heldKinds[] = {DeviceMessageVideoLoss, DeviceMessageVideoBlind, DeviceMessageAlarmInput};
    std::lock_guard<std::mutex> locker(m_mutex);
    for (DeviceAlarmRow& row : m_rows) {
        for (int i = 0; i < kAlarmRowChannels; ++i) {
            DeviceAlarmRow::Section& motion = row.sections[DeviceMessageMotion];
            if (motion.state[i]) {
                if (now - motion.onTime[i] < kHoldSeconds)
                    break; // the rest of this row waits for the next pass
                motion.state[i] = 0;
                m_sink(row.deviceId, i, DeviceMessageMotion, 0, now, 1);
            }
            for (int kind : heldKinds) {
                DeviceAlarmRow::Section& section = row.sections[kind];
                // Reported off once when the hold has passed, not again while the device keeps it on.
                if (!section.state[i] || section.reportedOff[i] || now - section.onTime[i] < kHoldSeconds)
                    continue;
                section.reportedOff[i] = 1;
                if (kind == DeviceMessageVideoLoss)
                    DeviceEventLog::Write(row.deviceId, "status",
                                          QStringLiteral("status %1 : %2").arg(i).arg(section.state[i]));
                m_sink(row.deviceId, i, kind, 0, now, 1);
            }
        }
    }
}
