#pragma once

// How many of each thing the system takes from a device: the counts a device reports (channels, IP
// channels, alarm inputs and outputs, talk channels) and the length of one record-search answer.
// A device's counts are looped over and listed by the client (device tree, alarm sources, tours,
// channel lists), so a count beyond these bounds is cut to them where it enters: in each adapter
// when it reads the device's answer, and in the client when it reads its device document or stores
// a login's answer. The device tree lists up to 256 channels of a device, the live grid shows 64
// panes; alarm rows and channel names keep 32 entries of a device, the rest being the device's own.

#include "DeviceAdapterTypes.h"

#include <cstdint>
#include <string>

namespace DeviceCountLimits {

constexpr int32_t kMaxChannels = 256;       // video channels, analog and IP together
constexpr int32_t kMaxAlarmInputs = 256;    // alarm inputs
constexpr int32_t kMaxAlarmOutputs = 256;   // alarm outputs
constexpr int32_t kMaxAudioChannels = 256;  // talk channels
constexpr int32_t kMaxRecordEntries = 4096; // entries of one record-search answer

// A count cut to 0 .. most; computed wide, so sums of reported counts never overflow.
inline int32_t Bound(int64_t count, int32_t most) {
    return count < 0 ? 0 : count > most ? most : static_cast<int32_t>(count);
}

// Bounds the counts of a login answer that the device reported: those the adapter changed from what
// the caller passed in (given), which keeps its own when a device reports none. Returns what was out
// of bounds ("channels 2147483647" items joined by ", "), empty when every count was within them.
inline std::string BoundLoginCounts(LoginDeviceInfo* info, const LoginDeviceInfo& given) {
    std::string cut;
    const auto bound = [&cut](int32_t* count, int32_t before, int32_t most, const char* name) {
        const int32_t bounded = Bound(*count, most);
        if (*count == before || bounded == *count)
            return;
        cut += (cut.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(*count);
        *count = bounded;
    };
    bound(&info->totalChannels, given.totalChannels, kMaxChannels, "channels");
    bound(&info->ipChannels, given.ipChannels, kMaxChannels, "IP channels");
    bound(&info->alarmInputs, given.alarmInputs, kMaxAlarmInputs, "alarm inputs");
    bound(&info->alarmOutputs, given.alarmOutputs, kMaxAlarmOutputs, "alarm outputs");
    bound(&info->audioChannels, given.audioChannels, kMaxAudioChannels, "audio channels");
    return cut;
}

} // namespace DeviceCountLimits
