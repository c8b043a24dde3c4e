#include "HostDataSinks.h"

#include <algorithm>

void LiveSink::Callback(int, int dataType, const uint8_t* data, int length, void* user) {
    auto* self = static_cast<LiveSink*>(user);
    if (self->closed)
        ++self->afterClose;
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

namespace {

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

} // namespace

std::vector<LiveSink::Block> PairedFrameHeads(const std::vector<LiveSink::Block>& blocks, std::string* fault) {
    static const uint8_t kSps[] = {0, 0, 0, 1, 0x67};
    std::vector<LiveSink::Block> heads;
    fault->clear();
    for (size_t i = 0; i + 1 < blocks.size(); i += 2) {
        const LiveSink::Block& head = blocks[i];
        const LiveSink::Block& data = blocks[i + 1];
        const bool key = head.type == 1 && head.size == 16 && head.head.size() == 16 && head.head[3] == 0xFD;
        const bool other = head.type == 3 && head.size == 8 && head.head.size() >= 8 && head.head[3] == 0xFC;
        const uint32_t length = key ? Le32(head.head, 12) : Le32(head.head, 4);
        const bool sps = data.head.size() >= sizeof kSps && std::equal(kSps, kSps + sizeof kSps, data.head.begin());
        if (!(key || other) || data.type != head.type || static_cast<uint32_t>(data.size) != length || (key && !sps)) {
            *fault = "block " + std::to_string(i) + " of " + DescribeBlocks(blocks);
            break;
        }
        heads.push_back(head);
    }
    return heads;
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
