// SDKHIKConnect: LAN search and the device clock.
#include "SDKHIKConnect.h"

#include "CalendarTime.h"
#include "HikChannels.h"

#include <cstddef>
#include <cstring>
#include <ctime>

namespace {

// The adapter's settings file beside it, and the login a search answer offers by default.
constexpr const char* kSettingsFile = "hikvision_adapter.ini";
constexpr const char* kDefaultSearchUser = "admin";
constexpr const char* kDefaultSearchPassword = "80716";

} // namespace

// The login settings are read again for each search, and before it starts, because
// SearchTrampoline copies them into the answers. Run receives the SDK's start and stop as
// functions.
bool SDKHIKConnect::SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    if (!results || !count)
        return false;
    m_searchLogin = SearchLogin::Read(kSettingsFile, kDefaultSearchUser, kDefaultSearchPassword);
    return m_search.Run(
        results, count, timeoutMs, [this] { SADP_Start_V30(&SDKHIKConnect::SearchTrampoline, 1, this); },
        [] { return SADP_Stop() != 0; });
}

// Builds one result per answering device. It starts zeroed, so fields not set below stay zero.
void SDKHIKConnect::SearchTrampoline(const SadpDeviceInfo* device, void* user) {
    auto* self = static_cast<SDKHIKConnect*>(user);
    if (!self || !device)
        return;
    DeviceSearchResult result;
    std::memset(&result, 0, sizeof result);
    result.deviceKind = DeviceKindOfTypeCode(device->deviceType);
    result.fac = self->m_fac;
    result.port = device->port;
    // The length is that of the source field, so result.name must be at least as large.
    std::memcpy(result.name, device->description, sizeof device->description);
    // The 32 bytes from the address text on (the mask text follows it).
    std::memcpy(result.address, reinterpret_cast<const char*>(device) + offsetof(SadpDeviceInfo, address),
                sizeof result.address);
    // The copy may fill the whole field; this keeps the address terminated.
    result.address[sizeof result.address - 1] = 0;
    std::memcpy(result.mac, device->mac, sizeof device->mac);
    self->m_searchLogin.FillIn(&result);
    self->m_search.Add(result);
}

// Sets the device to this machine's current time, broken down into calendar fields by
// SecondsToCalendar.
bool SDKHIKConnect::SynDeviceTime(int login) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return false;
    CalendarTime now;
    SecondsToCalendar(static_cast<int>(std::time(nullptr)), &now);
    const HCNetTime time{now.year, now.month, now.day, now.hour, now.minute, now.second};
    return NET_DVR_SetDVRConfig(vendorLogin, HCNET_SET_TIME, 0, &time, sizeof time) != 0;
}
