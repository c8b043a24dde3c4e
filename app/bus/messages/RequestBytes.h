#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The bytes a request lends a device call in place of its caller's memory: what the device is given
// (a block to write, a query) and room for what it answers. The caller holds them while it waits and
// the module holds them while the device answers, so a device that answers after its caller stopped
// waiting writes into bytes still held, which go with their last holder; the caller takes the answer
// only while it still waits for it.
//
// A request carries the bytes' number (in param5), never their address: the module finds them only
// while the caller still holds them, and a request whose caller has let go reaches no device.
class RequestBytes {
public:
    // Room for an answer at the least: a device that writes more than its caller asked for still
    // writes into the request's own bytes.
    static constexpr size_t kMinimumRoom = 64 * 1024;

    // New bytes, numbered: input is given to the device, answerBytes is the most the caller takes.
    static std::shared_ptr<RequestBytes> Create(std::vector<uint8_t> input, size_t answerBytes);
    // The bytes of number id while their caller holds them; null otherwise.
    static std::shared_ptr<RequestBytes> Find(intptr_t id);
    ~RequestBytes();
    RequestBytes(const RequestBytes&) = delete;
    RequestBytes& operator=(const RequestBytes&) = delete;

    intptr_t Id() const { return m_id; }
    // What the device is given; null when nothing.
    const uint8_t* Input() const { return m_input.empty() ? nullptr : m_input.data(); }
    size_t InputBytes() const { return m_input.size(); }
    size_t AnswerBytes() const { return m_answerBytes; }

    // The module's side: the room the device writes into, and the part of it that holds the answer
    // once the device has answered.
    uint8_t* Room() { return m_room.data(); }
    size_t RoomBytes() const { return m_room.size(); }
    void Answered(size_t at, size_t bytes);

    // The caller's side: copies the answered part into out (size bytes, the part beyond them left
    // out); false when no answer came.
    bool CopyAnswer(void* out, size_t size) const;
    bool HasAnswer() const;

private:
    RequestBytes(intptr_t id, std::vector<uint8_t> input, size_t answerBytes);

    const intptr_t m_id;
    const std::vector<uint8_t> m_input;
    const size_t m_answerBytes;
    std::vector<uint8_t> m_room;
    mutable std::mutex m_mutex;
    bool m_answered = false; // under m_mutex, with the part below
    size_t m_answerAt = 0;
    size_t m_answerLength = 0;
};
