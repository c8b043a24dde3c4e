/*
 * Keeps a copy of every data callback under a mutex, so that a test can read the calls, their
 * types or their joined bytes while a stream is still delivering.
 */
#include "StreamCallbackLog.h"

void StreamCallbackLog::Callback(int handle, int type, const uint8_t* data, int length, void* user) {
    auto* self = static_cast<StreamCallbackLog*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // The bytes are copied, so the log does not depend on the caller's buffer after the return.
    self->m_calls.push_back({handle, type, std::vector<uint8_t>(data, data + length)});
}

std::vector<StreamCallbackLog::Call> StreamCallbackLog::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<int> StreamCallbackLog::Types() const {
    std::vector<int> types;
    for (const Call& c : Calls())
        types.push_back(c.type);
    return types;
}

std::vector<uint8_t> StreamCallbackLog::Stream() const {
    std::vector<uint8_t> all;
    for (const Call& c : Calls())
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
}
