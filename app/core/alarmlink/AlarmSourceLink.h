#pragma once

#include "AlarmLinkItem.h"

#include <cstdint>
#include <map>

// One alarm source: a video channel (channel type 0) or an alarm input (channel type 1) of a
// device, with at most one linkage item per alarm type. The record owns its items.
class AlarmSourceLink {
public:
    AlarmSourceLink(int32_t deviceId, int16_t channel, int16_t channelType);
    AlarmSourceLink(const AlarmSourceLink&) = delete;
    AlarmSourceLink& operator=(const AlarmSourceLink&) = delete;

    int32_t GetDeviceId() const { return m_deviceId; }
    int16_t GetChannel() const { return m_channel; }
    int16_t GetChannelType() const { return m_channelType; }

    // The item of that type (borrowed), or null.
    AlarmLinkItem* FindItem(int16_t alarmType);
    const AlarmLinkItem* FindItem(int16_t alarmType) const;
    // A new item with the defaults, replacing one filed under the type before.
    AlarmLinkItem* AddItem(int16_t alarmType);
    void ClearItems() { m_items.clear(); }
    bool HasItems() const { return !m_items.empty(); }
    // AlarmLinkItem::RemoveDevice on every item; how many policies changed.
    int RemoveDevicePolicies(int32_t deviceId);

    // -1 for null (nothing changes); otherwise takes the other's device id, channel and a copy of
    // each of its items. 0.
    int Assign(const AlarmSourceLink* other);
    // A new record with the same identity and copies of every item; null when it cannot be made.
    AlarmSourceLink* Clone() const;

private:
    int32_t m_deviceId;
    int16_t m_channel;
    int16_t m_channelType;
    std::map<int16_t, AlarmLinkItem> m_items;
};
