// TekConnect: LAN search through libdads.
#include "TekConnect.h"

#include "SearchLogin.h"

#include "libdads.h"

#include <atomic>
#include <cstring>

namespace {

// The adapter's settings file beside it, and the login a search answer offers by default.
constexpr const char* kSettingsFile = "teksdk_adapter.ini";
constexpr const char* kDefaultSearchUser = "admin";
constexpr const char* kDefaultSearchPassword = "pelqo";

// The search callback has no user argument: the adapter searching now.
std::atomic<TekConnect*> g_searching{nullptr};

} // namespace

bool TekConnect::SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    if (!results || !count)
        return false;
    // Read anew for each search, and before the service starts, because SearchTrampoline fills
    // every answer from m_searchLogin.
    m_searchLogin = SearchLogin::Read(kSettingsFile, kDefaultSearchUser, kDefaultSearchPassword);
    return m_search.Run(
        results, count, timeoutMs,
        [this] {
            // Must be set before the service starts: an answer may come at once, and the
            // trampoline drops answers while this is null.
            g_searching = this;
            DAD_StartService(&TekConnect::SearchTrampoline);
        },
        [] {
            const bool stopped = DAD_StopService() != 0;
            // Cleared only after the service was told to stop, so answers arriving up to then
            // still count.
            g_searching = nullptr;
            return stopped;
        });
}

// Turns one answer into a result for the collector; an answer without a MAC or an IP address is
// dropped.
void TekConnect::SearchTrampoline(int32_t, const char*, const char* mac, const char* address, const char*, const char*,
                                  int32_t port, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                                  const char*, int32_t, const char*) {
    TekConnect* self = g_searching;
    if (!self || !mac || !address)
        return;
    DeviceSearchResult result;
    // Besides clearing unset fields, this ends the strings: strncpy below copies at most one byte
    // less than the field holds and adds no terminator to a longer text.
    std::memset(&result, 0, sizeof result);
    result.deviceKind = DeviceKindIpc;
    result.fac = self->m_fac;
    result.port = port;
    std::strncpy(result.address, address, sizeof result.address - 1);
    std::strncpy(result.mac, mac, sizeof result.mac - 1);
    self->m_searchLogin.FillIn(&result);
    self->m_search.Add(result);
}
