#pragma once

#include "DeviceAlarmRow.h"
#include "DeviceMessageRecord.h"

#include <QHash>

#include <cstdint>
#include <deque>
#include <memory>

// A device's messages of one kind that wait together for the message pass, folded into one: for each
// channel of the alarm row, the value the first of them gave, the value the last gave, and how often
// the channel went on after the first (changed to a value that is not 0, or repeated a value that is
// negative as a signed byte, as the message pass counts a channel going on).
struct FoldedDeviceMessage {
    int deviceId = 0;
    int loginHandle = 0;
    int kind = 0;                          // DeviceMessageKind
    int records = 0;                       // messages folded in, the first among them
    int channels = 0;                      // the channels the messages gave, at most the row's
    uint8_t given[kAlarmRowChannels] = {}; // 1 for a channel some message gave
    uint8_t initial[kAlarmRowChannels] = {};
    uint8_t last[kAlarmRowChannels] = {};
    uint8_t later[kAlarmRowChannels] = {}; // 1 for a channel a message after its first value gave again
    uint32_t starts[kAlarmRowChannels] = {};
};

// The message queue of the login module, oldest first. A message of a device, login and kind folds
// into the one of the same device, login and kind still waiting, so that a device that floods
// messages holds one entry per kind in the queue however fast it sends. A message the message pass
// would drop unseen (a kind outside the alarm row, a disk-full message of other than one channel)
// is not queued. Not locked: the module holds its message lock around every call.
class DeviceMessageQueue {
public:
    // Appends the record, or folds it into the waiting one of its device, login and kind; false when
    // it was not queued.
    bool Push(const DeviceMessageRecord& record);
    // Takes the oldest entry; false when the queue is empty.
    bool Take(FoldedDeviceMessage* message);
    bool Empty() const { return m_order.empty(); }
    size_t Size() const { return m_order.size(); }

private:
    struct Key {
        int deviceId;
        int loginHandle;
        int kind;
        bool operator==(const Key& other) const {
            return deviceId == other.deviceId && loginHandle == other.loginHandle && kind == other.kind;
        }
    };
    friend uint qHash(const Key& key, uint seed) {
        return qHash(qMakePair(qMakePair(key.deviceId, key.loginHandle), key.kind), seed);
    }

    std::deque<std::unique_ptr<FoldedDeviceMessage>> m_order;
    QHash<Key, FoldedDeviceMessage*> m_waiting;
};
