// The two operations that need no login: LAN search and network settings sent over the LAN.
#include "ConfigFields.h"
#include "NativeAdapter.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kMaxResults = 100;
constexpr int kEntryBytes = static_cast<int>(sizeof(CorvaneLanEntry));
constexpr int kSearchBufferBytes = kMaxResults * kEntryBytes;

// Device type of a LAN answer to the interface's device kind; 0 for a type outside the table.
int SearchDeviceKind(int type) {
    static const int kinds[] = {DeviceKindDvr, DeviceKindNvr, DeviceKindIpc,
                                DeviceKindHvr, DeviceKindIvr, DeviceKindMvr};
    return type >= 0 && type < 6 ? kinds[type] : 0;
}

} // namespace

bool NativeAdapter::SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    if (!results || !count)
        return false;
    std::vector<CorvaneLanEntry> entries(kMaxResults);
    std::memset(entries.data(), 0, kSearchBufferBytes);
    int bytes = 0;
    if (!m_sdk.SearchLan(entries.data(), kSearchBufferBytes, &bytes, timeoutMs) || bytes <= 0)
        return false;
    // The caller's array holds 100 results, whatever the SDK claims to have filled.
    const int found = std::min(bytes / kEntryBytes, kMaxResults);
    const std::string password = AdapterSettings(m_settingsPath).SearchDefaultPassword();
    for (int i = 0; i < found; ++i) {
        const CorvaneLanEntry& entry = entries[static_cast<size_t>(i)];
        DeviceSearchResult& result = results[i];
        if (const int kind = SearchDeviceKind(entry.deviceType))
            result.deviceKind = kind;
        result.fac = m_fac;
        in_addr address;
        address.s_addr = entry.net.ipAddress;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        CopyTextField(reinterpret_cast<uint8_t*>(result.address), sizeof result.address,
                      reinterpret_cast<const uint8_t*>(text), sizeof text);
        CopyTextField(reinterpret_cast<uint8_t*>(result.mac), sizeof result.mac,
                      reinterpret_cast<const uint8_t*>(entry.net.mac), sizeof entry.net.mac);
        result.port = entry.net.servicePort;
        std::memset(result.userName, 0, sizeof result.userName);
        std::strcpy(result.userName, "admin");
        CopyTextField(reinterpret_cast<uint8_t*>(result.password), sizeof result.password,
                      reinterpret_cast<const uint8_t*>(password.c_str()), password.size() + 1);
        std::memcpy(result.netConfig.bytes, &entry.net, sizeof result.netConfig.bytes);
    }
    *count = found;
    return true;
}

int NativeAdapter::SetConfigOverNet(const void* buffer, int size) {
    // Without a whole block nothing is sent: the SDK's "bad argument" answer would read as success.
    if (!buffer || size < static_cast<int>(sizeof(RQ_CONFIG_NET_COMMON)))
        return -1;
    return m_sdk.SetConfigOverLan(CORVANE_CFG_NETWORK, -1, buffer, size, 10000);
}
