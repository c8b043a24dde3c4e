/*
 * Keeps an ordered list of policies and looks them up by device id and channel with a linear
 * search in IndexOf, on which finding, updating and removing rest. The "used by other" checks
 * share one template that skips the policy being edited and tests the rest. FirstPolicy and
 * NextPolicy walk the list through m_cursor, the index of the policy last handed out, so one item
 * supports one walk at a time.
 */
#include "AlarmLinkItem.h"

#include <new>

AlarmLinkItem::AlarmLinkItem(int16_t alarmType) : m_type(alarmType) {}

int AlarmLinkItem::IndexOf(int32_t deviceId, int16_t channel) const {
    for (int i = 0; i < m_policies.size(); ++i) {
        if (m_policies[i].deviceId == deviceId && m_policies[i].channel == channel)
            return i;
    }
    return -1;
}

bool AlarmLinkItem::HasPolicy(int32_t deviceId, int16_t channel) const {
    return IndexOf(deviceId, channel) >= 0;
}

int AlarmLinkItem::FindPolicy(int32_t deviceId, int16_t channel, AlarmLinkPolicy* policy) const {
    const int i = IndexOf(deviceId, channel);
    if (i < 0)
        return -1;
    *policy = m_policies[i];
    return 0;
}

// Duplicates are not refused: IndexOf stops at the first match, so a second policy for the same
// channel would be listed but not found, updated or removed while the first is there.
int AlarmLinkItem::AddPolicy(const AlarmLinkPolicy& policy) {
    m_policies.append(policy);
    return 0;
}

int AlarmLinkItem::UpdatePolicy(int32_t deviceId, int16_t channel, const AlarmLinkPolicy& policy) {
    const int i = IndexOf(deviceId, channel);
    if (i < 0)
        return -1;
    // The whole record is replaced, including its device id and channel, so the policy can be
    // filed under another identity afterwards while keeping its place in the list.
    m_policies[i] = policy;
    return 0;
}

int AlarmLinkItem::RemovePolicy(int32_t deviceId, int16_t channel) {
    const int i = IndexOf(deviceId, channel);
    if (i < 0)
        return -1;
    m_policies.removeAt(i);
    return 0;
}

template <class Uses> bool AlarmLinkItem::UsedByOther(int32_t deviceId, int16_t channel, Uses uses) const {
    for (const AlarmLinkPolicy& p : m_policies) {
        // A policy is another one as soon as either the device id or the channel differs.
        if ((p.deviceId != deviceId || p.channel != channel) && uses(p))
            return true;
    }
    return false;
}

bool AlarmLinkItem::IsWindowUsedByOther(int32_t deviceId, int16_t channel, int16_t window) const {
    return UsedByOther(deviceId, channel, [window](const AlarmLinkPolicy& p) { return p.window == window; });
}

bool AlarmLinkItem::IsDecoderChannelUsedByOther(int32_t deviceId, int16_t channel, int32_t decoder,
                                                int16_t decoderChannel) const {
    return UsedByOther(deviceId, channel, [decoder, decoderChannel](const AlarmLinkPolicy& p) {
        return p.decoder == decoder && p.decoderChannel == decoderChannel;
    });
}

int AlarmLinkItem::FirstPolicy(AlarmLinkPolicy* policy) {
    m_cursor = 0;
    if (m_policies.isEmpty())
        return -1;
    *policy = m_policies.first();
    return 0;
}

int AlarmLinkItem::NextPolicy(AlarmLinkPolicy* policy) {
    // Once the end is reached the cursor stays there, so further calls do not increment it again.
    if (m_cursor >= m_policies.size())
        return -1;
    if (++m_cursor >= m_policies.size())
        return -1;
    *policy = m_policies[m_cursor];
    return 0;
}

void AlarmLinkItem::ClearPolicies() {
    m_policies.clear();
    m_cursor = 0;
}

int AlarmLinkItem::RemoveDevice(int32_t deviceId) {
    int changed = 0;
    // Going backwards keeps the indexes still to be visited valid when removeAt shifts the later
    // policies down.
    for (int i = m_policies.size() - 1; i >= 0; --i) {
        AlarmLinkPolicy& policy = m_policies[i];
        if (policy.deviceId == deviceId) {
            m_policies.removeAt(i);
            ++changed;
        } else if (policy.decoder == deviceId) {
            // The policy itself stays, since it shows a channel of another device; 0 and -1 mark
            // it as having no decoder.
            policy.decoder = 0;
            policy.decoderChannel = -1;
            ++changed;
        }
    }
    // Positions may have shifted, so a walk has to begin again with FirstPolicy.
    if (changed)
        m_cursor = 0;
    return changed;
}

int AlarmLinkItem::Assign(const AlarmLinkItem* other) {
    if (!other)
        return -1;
    if (other != this)
        *this = *other;
    return 0;
}

AlarmLinkItem* AlarmLinkItem::Clone() const {
    try {
        return new AlarmLinkItem(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
