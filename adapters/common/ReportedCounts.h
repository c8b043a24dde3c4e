#pragma once

// The counts of a device's login answer, bounded where an adapter reads them (DeviceCountLimits).
// A device that reports more than the bounds is logged once by the address the adapter knows it by,
// within the login call, where the client's log names the device the login is for (LogSubject).

#include "DeviceCountLimits.h"

#include <QtGlobal>

#include <mutex>
#include <set>
#include <string>

// Bounds the counts the device reported into info (those changed from given, the caller's); the first
// time a device's counts are cut in this library, a line names the device and what it reported.
inline void BoundReportedCounts(LoginDeviceInfo* info, const LoginDeviceInfo& given, const std::string& device) {
    const std::string cut = DeviceCountLimits::BoundLoginCounts(info, given);
    if (cut.empty())
        return;
    static std::mutex mutex;
    static std::set<std::string> told; // the devices already logged
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (told.size() >= 4096)
            told.clear(); // bounded too: a flood of names is logged again rather than kept
        if (!told.insert(device).second)
            return;
    }
    qWarning("device %s reported %s: kept within %d channels, %d alarm inputs, %d alarm outputs, %d audio channels",
             device.c_str(), cut.c_str(), DeviceCountLimits::kMaxChannels, DeviceCountLimits::kMaxAlarmInputs,
             DeviceCountLimits::kMaxAlarmOutputs, DeviceCountLimits::kMaxAudioChannels);
}

// The same for a device known by its address and port.
inline void BoundReportedCounts(LoginDeviceInfo* info, const LoginDeviceInfo& given, const char* address, int port) {
    BoundReportedCounts(info, given, std::string(address ? address : "") + ":" + std::to_string(port));
}
