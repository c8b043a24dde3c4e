/*
 * Folds waiting device messages so that a flood does not lengthen the queue. The deque owns the
 * entries in order of arrival, and the hash points to the same entries by device, login and kind;
 * Push and Take must keep the two in step.
 */
#include "DeviceMessageQueue.h"

#include "DeviceAdapterTypes.h"

#include <algorithm>
#include <limits>

namespace {

// Whether a channel that was at before goes on at value, as the message pass sees it.
bool GoesOn(uint8_t before, uint8_t value) {
    // From 1 to 1 is no start, from 1 to 2 is one, and 0x80 repeated counts each time because it
    // is negative as a signed byte.
    return value != 0 && (value != before || static_cast<int8_t>(value) < 0);
}

} // namespace

bool DeviceMessageQueue::Push(const DeviceMessageRecord& record) {
    if (record.kind < 0 || record.kind >= kAlarmRowSections)
        return false;
    if (record.kind == DeviceMessageDiskFull && record.length != 1)
        return false;
    const Key key{record.deviceId, record.loginHandle, record.kind};
    // A folded message keeps the place of the first one in the queue.
    FoldedDeviceMessage* message = m_waiting.value(key, nullptr);
    if (!message) {
        m_order.push_back(std::make_unique<FoldedDeviceMessage>());
        message = m_order.back().get();
        message->deviceId = record.deviceId;
        message->loginHandle = record.loginHandle;
        message->kind = record.kind;
        m_waiting.insert(key, message);
    }
    ++message->records;
    const int channels = std::max(0, std::min(record.length, kAlarmRowChannels));
    message->channels = std::max(message->channels, channels);
    for (int i = 0; i < channels; ++i) {
        const uint8_t value = record.data[i];
        if (!message->given[i]) {
            message->given[i] = 1;
            message->initial[i] = value;
        } else {
            message->later[i] = 1;
            // Compared with last before last is replaced. The values 0, 1, 0, 1 give initial 0,
            // starts 2 and last 1.
            if (GoesOn(message->last[i], value) && message->starts[i] < std::numeric_limits<uint32_t>::max())
                ++message->starts[i];
        }
        message->last[i] = value;
    }
    return true;
}

bool DeviceMessageQueue::Take(FoldedDeviceMessage* message) {
    if (m_order.empty())
        return false;
    std::unique_ptr<FoldedDeviceMessage> oldest = std::move(m_order.front());
    m_order.pop_front();
    // Removed before the entry is freed, so no pointer dangles and the next such message opens a
    // new entry.
    m_waiting.remove(Key{oldest->deviceId, oldest->loginHandle, oldest->kind});
    *message = *oldest;
    return true;
}
