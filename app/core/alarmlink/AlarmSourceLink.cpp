/*
 * Stores the linkage items of one alarm source in a map by alarm type, each held by value.
 * Pointers from FindItem and AddItem point into that map and last until the item is erased or the
 * map is cleared.
 */
#include "AlarmSourceLink.h"

#include <memory>
#include <new>

AlarmSourceLink::AlarmSourceLink(int32_t deviceId, int16_t channel, int16_t channelType)
    : m_deviceId(deviceId), m_channel(channel), m_channelType(channelType) {}

AlarmLinkItem* AlarmSourceLink::FindItem(int16_t alarmType) {
    auto it = m_items.find(alarmType);
    return it == m_items.end() ? nullptr : &it->second;
}

const AlarmLinkItem* AlarmSourceLink::FindItem(int16_t alarmType) const {
    auto it = m_items.find(alarmType);
    return it == m_items.end() ? nullptr : &it->second;
}

// An item already there is reset in place, losing its policies, and earlier pointers to it then
// see the new item.
AlarmLinkItem* AlarmSourceLink::AddItem(int16_t alarmType) {
    return &m_items.insert_or_assign(alarmType, AlarmLinkItem(alarmType)).first->second;
}

int AlarmSourceLink::RemoveDevicePolicies(int32_t deviceId) {
    int changed = 0;
    for (auto& entry : m_items)
        changed += entry.second.RemoveDevice(deviceId);
    return changed;
}

int AlarmSourceLink::Assign(const AlarmSourceLink* other) {
    if (!other)
        return -1;
    // Clearing the items below would otherwise empty the source being copied.
    if (other == this)
        return 0;
    m_items.clear();
    m_deviceId = other->m_deviceId;
    m_channel = other->m_channel;
    for (const auto& entry : other->m_items)
        m_items.emplace(entry.second.GetType(), entry.second);
    return 0;
}

AlarmSourceLink* AlarmSourceLink::Clone() const {
    try {
        // The unique_ptr frees the half-made copy if copying the items runs out of memory; release
        // passes it to the caller only once complete.
        auto copy = std::make_unique<AlarmSourceLink>(m_deviceId, m_channel, m_channelType);
        copy->m_items = m_items;
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
