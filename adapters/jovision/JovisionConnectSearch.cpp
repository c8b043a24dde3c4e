// JovisionConnect: LAN search and the cache of its answers.
#include "JovisionConnect.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// The adapter's settings file beside it, and the login a search answer offers by default.
constexpr const char* kSettingsFile = "jovision_adapter.ini";
constexpr const char* kDefaultSearchUser = "admin";
constexpr const char* kDefaultSearchPassword = "pelqo";
constexpr size_t kMaxResults = 100;

// Type 3, which LoginDevice treats as an IP camera, has no case of its own and falls to the
// default, 2.
int DeviceKindOfType(int type) {
    switch (type) {
    case 1:
    case 2:
        return 1;
    case 4:
        return 4;
    default:
        return 2;
    }
}

// The source need not be terminated, as strnlen stops at textSize. At most size - 1 characters are
// copied, so a field of 4 takes "abc" from "abcdef" and still ends in a zero. size must be at
// least 1, or size - 1 wraps around.
void CopyText(char* field, size_t size, const char* text, size_t textSize) {
    const size_t n = std::min(size - 1, strnlen(text, textSize));
    memcpy(field, text, n);
    field[n] = 0;
}

} // namespace

bool JovisionConnect::SearchDevice(DeviceSearchResult* results, int* count, int) {
    if (!results || !count)
        return false;
    const SearchLogin login = SearchLogin::Read(kSettingsFile, kDefaultSearchUser, kDefaultSearchPassword);
    {
        std::lock_guard<std::mutex> lock(m_searchLock);
        m_results.clear();
        m_searchLogin = login;
    }
    // The search runs for the SDK's time whatever the caller asks.
    const bool started = JC_StartLanSearch(3, Waits{}.searchMs) != 0;
    // The answers are gathered during this sleep by OnSearchAnswer, which needs m_searchLock, so
    // the lock must be free here. The wait is served even when the search did not start.
    QThread::msleep(static_cast<unsigned long>(CurrentWaits().searchMs));
    std::lock_guard<std::mutex> lock(m_searchLock);
    std::copy(m_results.begin(), m_results.end(), results);
    *count = static_cast<int>(m_results.size());
    return started;
}

void JovisionConnect::OnSearchAnswer(const JCSearchAnswer* answer) {
    if (!answer)
        return;
    char number[sizeof answer->number + 1];
    CopyText(number, sizeof number, answer->number, sizeof answer->number);
    {
        // The cache is updated before the limit and the duplicate check, so a repeated or surplus
        // answer still refreshes the device's entry.
        std::lock_guard<std::mutex> lock(m_cacheLock);
        m_cache[number] = *answer;
    }
    // One byte longer than the SDK's field, so a text that fills the field completely keeps its
    // last character.
    char address[sizeof answer->address + 1];
    CopyText(address, sizeof address, answer->address, sizeof answer->address);
    std::lock_guard<std::mutex> lock(m_searchLock);
    if (m_results.size() >= kMaxResults)
        return;
    // The first answer from an address wins; later ones change nothing in the results.
    for (const DeviceSearchResult& r : m_results)
        if (strcmp(r.address, address) == 0)
            return;
    DeviceSearchResult result;
    memset(&result, 0, sizeof result);
    CopyText(result.name, sizeof result.name, address, sizeof address);
    CopyText(result.address, sizeof result.address, address, sizeof address);
    result.port = answer->port;
    m_searchLogin.FillIn(&result);
    result.fac = m_fac;
    result.deviceKind = DeviceKindOfType(answer->deviceType);
    m_results.push_back(result);
}
