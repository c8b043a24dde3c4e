#pragma once

// What an adapter hands to the host's message, progress and talk callbacks, kept for tests to look
// at (the callbacks run on the adapter's threads).

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class AlarmLog {
public:
    // A DeviceMessageCallback; user is the log.
    static void Callback(int login, int kind, const uint8_t* data, int length, void* user);
    // Whether a message of that login and kind came with the channel's byte of its row at 1.
    bool Has(int login, int kind, int channel) const;
    // Waits (bounded) for such a message.
    bool WaitFor(int login, int kind, int channel, int timeoutMs = 15000) const;
    size_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::tuple<int, int, std::vector<uint8_t>>> m_messages;
};

class ProgressLog {
public:
    // A PlayPosCallback; user is the log.
    static void Callback(int handle, int total, int done, void* user);
    // The reports of a handle: done values in order; totals other than 100 are counted apart.
    std::vector<int> Done(int handle) const;
    // The totals of a handle's reports, in order.
    std::vector<int> Totals(int handle) const;
    int OtherTotals() const;
    // Waits (bounded) until the handle reported that done value.
    bool WaitFor(int handle, int done, int timeoutMs = 15000) const;

private:
    std::vector<int> Values(int handle, bool totals) const;

    mutable std::mutex m_mutex;
    std::vector<std::tuple<int, int, int>> m_reports; // handle, total, done
    int m_otherTotals = 0;
};

class TalkLog {
public:
    // A TalkDataCallback; user is the log.
    static void Callback(int talk, const char* data, int length, uint8_t flag, void* user);
    // The audio received so far, in order.
    std::string Received() const;
    // The talk handle of the last call; -1 before any.
    int Handle() const;
    // Waits (bounded) until that much audio came.
    bool WaitForSize(size_t size, int timeoutMs = 15000) const;

private:
    mutable std::mutex m_mutex;
    std::string m_received;
    int m_handle = -1;
};
