/*
 * Keeps a process-wide table from number to weakly held byte blocks, so that a request can carry a
 * number and its receiver can turn it back into the block. Creation registers a block, and its
 * destructor takes the entry out. The table's mutex guards the numbering and the lookup; each
 * block's own mutex guards the state of its answer.
 */
#include "RequestBytes.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

struct Numbered {
    std::mutex mutex;
    intptr_t last = 0;
    std::map<intptr_t, std::weak_ptr<RequestBytes>> bytes;
};

Numbered& Table() {
    static Numbered table; // lives to the end of the program: bytes may outlive every module
    return table;
}

} // namespace

std::shared_ptr<RequestBytes> RequestBytes::Create(std::vector<uint8_t> input, size_t answerBytes) {
    Numbered& table = Table();
    std::lock_guard<std::mutex> locker(table.mutex);
    const intptr_t id = ++table.last;
    std::shared_ptr<RequestBytes> made(new RequestBytes(id, std::move(input), answerBytes));
    table.bytes[id] = made;
    return made;
}

std::shared_ptr<RequestBytes> RequestBytes::Find(intptr_t id) {
    Numbered& table = Table();
    std::lock_guard<std::mutex> locker(table.mutex);
    const auto it = table.bytes.find(id);
    // Between the last holder's release and the destructor's erase the entry is still here; lock()
    // then gives null.
    return it == table.bytes.end() ? nullptr : it->second.lock();
}

RequestBytes::RequestBytes(intptr_t id, std::vector<uint8_t> input, size_t answerBytes)
    : m_id(id), m_input(std::move(input)), m_answerBytes(answerBytes),
      m_room(std::max(answerBytes, kMinimumRoom), uint8_t(0)) {}

RequestBytes::~RequestBytes() {
    Numbered& table = Table();
    std::lock_guard<std::mutex> locker(table.mutex);
    table.bytes.erase(m_id);
}

void RequestBytes::Answered(size_t at, size_t bytes) {
    std::lock_guard<std::mutex> locker(m_mutex);
    // The offset is cut first, so the subtraction below cannot wrap: with 65536 bytes of room, at
    // 65000 and bytes 1000 leave a length of 536.
    m_answerAt = std::min(at, m_room.size());
    m_answerLength = std::min(bytes, m_room.size() - m_answerAt);
    m_answered = true;
}

bool RequestBytes::CopyAnswer(void* out, size_t size) const {
    std::lock_guard<std::mutex> locker(m_mutex);
    if (!m_answered || !out)
        return false;
    // The answer keeps its offset in out: at 16, length 100 and size 50 fill bytes 16 to 49, and
    // out's first 16 stay untouched.
    const size_t end = std::min(m_answerAt + m_answerLength, std::min(size, m_answerBytes));
    if (end > m_answerAt)
        std::memcpy(static_cast<uint8_t*>(out) + m_answerAt, m_room.data() + m_answerAt, end - m_answerAt);
    return true;
}

bool RequestBytes::HasAnswer() const {
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_answered;
}
