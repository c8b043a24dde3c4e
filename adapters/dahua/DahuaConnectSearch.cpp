// DahuaConnect: LAN search.
#include "DahuaConnect.h"

#include "DahuaRules.h"
#include "EventLines.h"

#include <QThread>
#include <QtGlobal>

#include <cstring>
#include <string>

namespace {

// The adapter's settings file beside it, and the login a search answer offers by default.
constexpr const char* kSettingsFile = "dahua_adapter.ini";
constexpr const char* kDefaultSearchUser = "admin";
constexpr const char* kDefaultSearchPassword = "pelqo";
constexpr size_t kAddressLimit = 16;

} // namespace

// results needs room for SearchCollector::kMaxResults entries, because count is only written and
// never read as a capacity.
bool DahuaConnect::SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    if (!results || !count)
        return false;
    m_search.Reset();
    // Read before the search starts, because SearchCallback fills each answer in from this login.
    m_searchLogin = SearchLogin::Read(kSettingsFile, kDefaultSearchUser, kDefaultSearchPassword);
    const int32_t search = DHSDK_StartSearchDevices(&DahuaConnect::SearchCallback, this, nullptr);
    if (search > 0) {
        // A negative timeout becomes 0 here; cast straight to unsigned long it would turn into a
        // huge wait.
        QThread::msleep(static_cast<unsigned long>(timeoutMs > 0 ? timeoutMs : 0));
        DHSDK_StopSearchDevices(search);
    }
    int found = 0;
    DeviceSearchResult scratch[SearchCollector::kMaxResults];
    m_search.CopyTo(scratch, &found);
    // With nothing found, results and count keep the caller's values.
    if (found <= 0)
        return false;
    std::memcpy(results, scratch, static_cast<size_t>(found) * sizeof(DeviceSearchResult));
    *count = found;
    return true;
}

void DahuaConnect::SearchCallback(const DhSearchAnswer* answer, void* user) {
    auto* self = static_cast<DahuaConnect*>(user);
    if (!self || !answer)
        return;
    // The address may fill its field with no terminating zero, so the length is bounded by the
    // field and the copy goes into a zeroed buffer one byte longer.
    const size_t length = strnlen(answer->address, sizeof answer->address);
    char address[sizeof answer->address + 1] = {};
    std::memcpy(address, answer->address, length);
    // Sixteen characters pass and seventeen do not; the "::" test drops compressed IPv6 addresses.
    if (length > kAddressLimit || std::strstr(address, "::"))
        return;
    DeviceSearchResult result;
    std::memset(&result, 0, sizeof result);
    std::memcpy(result.name, address, length);
    std::memcpy(result.address, address, length);
    result.port = answer->port;
    std::memcpy(result.mac, answer->mac, sizeof result.mac);
    // The copy above fills the whole field, so its last byte is given up to end the text.
    result.mac[sizeof result.mac - 1] = 0;
    char type[sizeof answer->deviceType + 1] = {};
    std::memcpy(type, answer->deviceType, sizeof answer->deviceType);
    result.deviceKind = DahuaSearchKind(type);
    result.fac = kMaker;
    self->m_searchLogin.FillIn(&result);
    // Anything on the network may answer a search, as often as it likes: like lines wait a minute.
    EventLines::OfLibrary().Write(0, "search answer",
                                  std::string("111 DEVICE_NET_INFO szMac is ") + result.mac + " ip is " + address);
    self->m_search.Add(result);
}
