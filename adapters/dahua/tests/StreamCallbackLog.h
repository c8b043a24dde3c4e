#pragma once

// What a stream record hands to the client's data callback, for the tests to look at.

#include <cstdint>
#include <mutex>
#include <vector>

class StreamCallbackLog {
public:
    struct Call {
        int handle, type;
        std::vector<uint8_t> bytes;
    };
    // A RealDataCallback; user is the log.
    static void Callback(int handle, int type, const uint8_t* data, int length, void* user);
    std::vector<Call> Calls() const;
    std::vector<int> Types() const;
    // Every byte handed over, in order.
    std::vector<uint8_t> Stream() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};
