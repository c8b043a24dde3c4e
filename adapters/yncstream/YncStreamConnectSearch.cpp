// YncStreamConnect: LAN search with AutoSearchDevice.
#include "YncStreamConnect.h"

#include <QThread>

#include <cstring>

namespace {

// The adapter's settings file beside it, and the login a search answer offers by default.
constexpr const char* kSettingsFile = "yncstream_adapter.ini";
// The login written into each search result when yncstream_adapter.ini names no other.
constexpr const char* kDefaultSearchUser = "admin";
constexpr const char* kDefaultSearchPassword = "pelqo";
constexpr size_t kMaxAddress = 16;
constexpr int kStreamPort = 554;

} // namespace

// Blocks the calling thread for the whole timeout while answers are collected through OnAnswer,
// then stops the searcher and copies them out. A zero or negative timeout does not wait. A search
// that finds nothing is still true.
bool YncStreamConnect::SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    if (!results || !count || !m_searcher)
        return false;
    m_search.Reset();
    const SearchLogin login = SearchLogin::Read(kSettingsFile, kDefaultSearchUser, kDefaultSearchPassword);
    {
        // OnAnswer reads the login under this lock, so it must be in place before the callback is
        // registered.
        std::lock_guard<std::mutex> lock(m_searchLock);
        m_searchLogin = login;
    }
    if (ASD_SetAnswerCallback(m_searcher, &YncStreamConnect::AnswerTrampoline, nullptr, this) != 0)
        return false;
    if (ASD_Start(m_searcher) != 0) {
        ASD_Stop(m_searcher);
        return false;
    }
    QThread::msleep(static_cast<unsigned long>(timeoutMs > 0 ? timeoutMs : 0));
    ASD_Stop(m_searcher);
    m_search.CopyTo(results, count);
    return true;
}

void YncStreamConnect::AnswerTrampoline(ASDAnswer answer, void*, void* user) {
    if (auto* self = static_cast<YncStreamConnect*>(user))
        self->OnAnswer(answer);
}

void YncStreamConnect::OnAnswer(const ASDAnswer& answer) {
    // The address may fill its array without a terminating zero, so the array bounds the count. A
    // length of 16 passes, 17 drops the answer.
    const size_t length = strnlen(answer.address, sizeof answer.address);
    if (length > kMaxAddress)
        return;
    DeviceSearchResult result;
    memset(&result, 0, sizeof result);
    result.fac = m_fac;
    result.deviceKind = 2;
    memcpy(result.address, answer.address, length);
    memcpy(result.mac, answer.mac, sizeof result.mac);
    // The bytes are copied at full width, so the last one is given up to end the text.
    result.mac[sizeof result.mac - 1] = 0;
    {
        std::lock_guard<std::mutex> lock(m_searchLock);
        m_searchLogin.FillIn(&result);
    }
    result.port = kStreamPort;
    m_search.Add(result);
}
