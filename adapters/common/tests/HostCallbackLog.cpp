/*
 * Records what an adapter sends to the host's callbacks, so that a test on another thread can ask
 * about it or wait for it. The static callbacks find their log through the user pointer and append
 * under its mutex; the queries take the same mutex and return copies or plain values. The waits
 * poll those queries without holding the mutex, since it is not recursive and a callback must get
 * in between two checks.
 */
#include "HostCallbackLog.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Checks every 10 ms and once more after the last sleep, so a timeout of 0 still gets one check.
// Only the sleeps count: 25 ms means checks at 0, 10 and 20, then a final one at 30.
template <typename Until> bool Within(int timeoutMs, Until until) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (until())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return until();
}

} // namespace

void AlarmLog::Callback(int login, int kind, const uint8_t* data, int length, void* user) {
    auto* self = static_cast<AlarmLog*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // The bytes are copied, and a negative length keeps an empty row, which Has never matches.
    self->m_messages.emplace_back(login, kind, std::vector<uint8_t>(data, data + std::max(length, 0)));
}

bool AlarmLog::Has(int login, int kind, int channel) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [l, k, row] : m_messages)
        if (l == login && k == kind && row.size() == 32 && channel >= 0 && channel < 32 &&
            row[static_cast<size_t>(channel)] == 1)
            return true;
    return false;
}

bool AlarmLog::WaitFor(int login, int kind, int channel, int timeoutMs) const {
    return Within(timeoutMs, [&] { return Has(login, kind, channel); });
}

size_t AlarmLog::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

void ProgressLog::Callback(int handle, int total, int done, void* user) {
    auto* self = static_cast<ProgressLog*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_reports.emplace_back(handle, total, done);
    if (total != 100)
        ++self->m_otherTotals;
}

std::vector<int> ProgressLog::Values(int handle, bool totals) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> values;
    for (const auto& [h, t, d] : m_reports)
        if (h == handle)
            values.push_back(totals ? t : d);
    return values;
}

std::vector<int> ProgressLog::Done(int handle) const {
    return Values(handle, false);
}

std::vector<int> ProgressLog::Totals(int handle) const {
    return Values(handle, true);
}

int ProgressLog::OtherTotals() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_otherTotals;
}

bool ProgressLog::WaitFor(int handle, int done, int timeoutMs) const {
    // Looks through the whole history, so a value reported before the wait began also counts. The
    // match is exact: 99 and then -1 do not satisfy a wait for 100.
    return Within(timeoutMs, [&] {
        const std::vector<int> all = Done(handle);
        return std::find(all.begin(), all.end(), done) != all.end();
    });
}

void TalkLog::Callback(int talk, const char* data, int length, uint8_t, void* user) {
    auto* self = static_cast<TalkLog*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // Taken even when the call brings no audio.
    self->m_handle = talk;
    if (data && length > 0)
        self->m_received.append(data, static_cast<size_t>(length));
}

std::string TalkLog::Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

int TalkLog::Handle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handle;
}

bool TalkLog::WaitForSize(size_t size, int timeoutMs) const {
    return Within(timeoutMs, [&] { return Received().size() >= size; });
}
