// GtnetConnect: LAN search.
#include "GtnetConnect.h"

#include "SearchLogin.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The adapter's settings file beside it, and the login a search answer offers by default.
constexpr const char* kSettingsFile = "gtnet_adapter.ini";
constexpr const char* kDefaultSearchUser = "admin";
constexpr const char* kDefaultSearchPassword = "";

} // namespace

// The value in count is not read, so results needs room for kMaxSearchResults entries whatever the
// caller put there.
bool GtnetConnect::SearchDevice(DeviceSearchResult* results, int* count, int) {
    if (!results || !count)
        return false;
    std::vector<uint8_t> buffer(GTNET_SEARCH_BUFFER, 0);
    const int found = GTNET_SearchLan(buffer.data(), GTNET_SEARCH_BUFFER, "0.0.0.0");
    // The SDK's own value, 0 or negative, goes back through count along with the false.
    if (found <= 0) {
        *count = found;
        return false;
    }
    const SearchLogin login = SearchLogin::Read(kSettingsFile, kDefaultSearchUser, kDefaultSearchPassword);
    // The SDK may report more answers than the buffer holds, so the loop stops at the last whole
    // one in it.
    const int answers = std::min<int>(found, GTNET_SEARCH_BUFFER / sizeof(GtnetLanAnswer));
    int filled = 0;
    for (int i = 0; i < answers && filled < kMaxSearchResults; ++i) {
        GtnetLanAnswer answer;
        std::memcpy(&answer, buffer.data() + static_cast<size_t>(i) * sizeof answer, sizeof answer);
        // An answer with an empty MAC text is passed over without using up a result, which is why
        // i and filled are counted apart.
        if (answer.mac[0] == 0)
            continue;
        DeviceSearchResult& result = results[filled++];
        result.deviceKind = kSearchDeviceKind;
        result.fac = m_fac;
        // The 32 bytes from the address text on (the MAC text follows it).
        std::memcpy(result.address, reinterpret_cast<const char*>(&answer) + offsetof(GtnetLanAnswer, address),
                    sizeof result.address);
        // Ends the text even when the copied bytes hold no zero.
        result.address[sizeof result.address - 1] = 0;
        std::memcpy(result.mac, answer.mac, sizeof answer.mac);
        // The copied MAC field may be full to its last byte, so the ending zero goes right behind
        // it.
        result.mac[sizeof answer.mac] = 0;
        result.port = answer.port;
        login.FillIn(&result);
    }
    *count = filled;
    return true;
}
