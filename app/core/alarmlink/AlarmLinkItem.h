#pragma once

#include "AlarmLinkPolicy.h"

#include <QList>

#include <cstdint>

// The linkage of one alarm type on one alarm source: four flags, the recording times around the
// alarm and the ordered list of policies with an iteration cursor. An item without policies
// produces no linkage at run time, whatever its flags.
class AlarmLinkItem {
public:
    explicit AlarmLinkItem(int16_t alarmType);

    int16_t GetType() const { return m_type; }

    bool HasPolicy(int32_t deviceId, int16_t channel) const;
    // 0 with the policy of that channel copied out; -1 when none.
    int FindPolicy(int32_t deviceId, int16_t channel, AlarmLinkPolicy* policy) const;
    // Appends a copy; callers test HasPolicy first. 0.
    int AddPolicy(const AlarmLinkPolicy& policy);
    int UpdatePolicy(int32_t deviceId, int16_t channel, const AlarmLinkPolicy& policy);
    int RemovePolicy(int32_t deviceId, int16_t channel);
    // True when a policy of this item for another channel uses the window / decoder output.
    bool IsWindowUsedByOther(int32_t deviceId, int16_t channel, int16_t window) const;
    bool IsDecoderChannelUsedByOther(int32_t deviceId, int16_t channel, int32_t decoder, int16_t decoderChannel) const;
    // The policy walk: 0 with a copy, -1 for an empty list or at the end (and on every call after).
    int FirstPolicy(AlarmLinkPolicy* policy);
    int NextPolicy(AlarmLinkPolicy* policy);
    bool IsEmpty() const { return m_policies.isEmpty(); }
    void ClearPolicies();
    // Removes the policies that show a channel of the device and takes the device off as the
    // decoder of the others; how many policies changed.
    int RemoveDevice(int32_t deviceId);
    const QList<AlarmLinkPolicy>& Policies() const { return m_policies; }

    // -1 for null (nothing changes); otherwise takes the type, flags, times and policies. 0.
    int Assign(const AlarmLinkItem* other);
    // A new item equal to this one, owned by the caller; null when it cannot be made.
    AlarmLinkItem* Clone() const;

    // Read and set directly by the users; any non-zero flag is on.
    int16_t Emap = 0;
    int16_t Capture = 0;
    int16_t Sound = 0;
    int16_t AlarmRecord = 0;
    int16_t TimeBefore = 10;
    int16_t TimeAfter = 60;

private:
    int IndexOf(int32_t deviceId, int16_t channel) const;
    // True when a policy for another channel than (deviceId, channel) satisfies uses.
    template <class Uses> bool UsedByOther(int32_t deviceId, int16_t channel, Uses uses) const;

    int16_t m_type;
    QList<AlarmLinkPolicy> m_policies;
    int m_cursor = 0;
};
