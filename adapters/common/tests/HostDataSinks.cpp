/*
 * Keeps live blocks and exception messages that arrive on adapter threads until a test reads them.
 * Each list is guarded by its sink's mutex, while the live counters are atomics that a test can
 * read without it. Setting closed stops nothing: later blocks are counted apart and still kept.
 */
#include "HostDataSinks.h"

#include <algorithm>

void LiveSink::Callback(int, int dataType, const uint8_t* data, int length, void* user) {
    auto* self = static_cast<LiveSink*>(user);
    if (self->closed)
        ++self->afterClose;
    // The length is tested before bytes 3, 6 and 7 are read. The size is set before keyFrames
    // rises, so whoever sees the new count finds a size already there.
    if (dataType == 1 && length >= 16 && data[3] == 0xFD) { // video: a key frame's head
        self->width = data[6] * 8;
        self->height = data[7] * 8;
        ++self->keyFrames;
    }
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_kept.push_back(
            {dataType, length, std::vector<uint8_t>(data, data + std::max(0, std::min(length, 16)))});
    }
    // Raised last, so a block counted here is already in the list, unless Take has removed it.
    ++self->blocks;
}

size_t LiveSink::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept.size();
}

std::vector<LiveSink::Block> LiveSink::Copy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept;
}

std::vector<LiveSink::Block> LiveSink::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Block> taken;
    taken.swap(m_kept);
    return taken;
}

std::string DescribeBlocks(const std::vector<LiveSink::Block>& blocks) {
    std::string text;
    for (const auto& b : blocks)
        text += "(" + std::to_string(b.type) + "," + std::to_string(b.size) + ") ";
    return text;
}

void ExceptionLog::Callback(int login, int, int value, void* user) {
    auto* self = static_cast<ExceptionLog*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_calls.push_back({login, value});
}

std::vector<std::pair<int, int>> ExceptionLog::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<int> ExceptionLog::Logins() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> logins;
    for (const auto& call : m_calls)
        logins.push_back(call.first);
    return logins;
}
