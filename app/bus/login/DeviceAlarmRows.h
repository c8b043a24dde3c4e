#pragma once

#include "DeviceAlarmRow.h"
#include "DeviceMessageQueue.h"

#include <QMap>

#include <cstdint>
#include <functional>
#include <mutex>

// The alarm rows of the logged-in devices: the last known state of every alarm source, against which
// a device's messages are compared. What goes on or off is handed to the alarm sink (event 2 of the
// login module), under the rows' lock. Motion is held on for the hold time and then goes off; video
// loss, video blind and alarm inputs are reported off once when their hold has passed. Times are
// seconds since 1970.
class DeviceAlarmRows {
public:
    // Seconds an alarm is held on before it is reported off.
    static constexpr int kHoldSeconds = 10;

    // An alarm of a device's channel went on (on 1; starts: the number of starts it stands for) or off.
    using Sink = std::function<void(int deviceId, int channel, int kind, int on, int64_t now, uint32_t starts)>;
    explicit DeviceAlarmRows(Sink sink) : m_sink(std::move(sink)) {}

    // The device's row starts empty (a login, a logout): only rows that exist take messages.
    void Reset(int deviceId);
    // The device's row goes (a deleted device).
    void Remove(int deviceId);
    // Compares a device's waiting messages of one kind with its row: what goes on or off is handed on;
    // a channel that went on several times while they waited gives one start that counts them.
    void Compare(const FoldedDeviceMessage& message, int64_t now);
    // Ends the holds that have passed.
    void Refresh(int64_t now);

private:
    // One channel's new value against the row: an end is handed on here, a start is left to the
    // caller (true when the channel went on).
    bool ApplyValue(DeviceAlarmRow::Section& section, int deviceId, int kind, int channel, uint8_t value, int64_t now);

    Sink m_sink;
    QMap<int, DeviceAlarmRow> m_rows;
    std::mutex m_mutex;
};
