#pragma once

// What an adapter hands to the host's live data callback and its exception messages, kept for
// tests to look at (the callbacks run on the adapter's threads). Talk data: TalkLog
// (HostCallbackLog.h).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A RealDataCallback's user: every block (type, size, first 16 bytes), the count of key frames of the
// system's private format and the picture size of the last one, and the blocks that still came
// after the test set closed.
class LiveSink {
public:
    struct Block {
        int type, size;
        std::vector<uint8_t> head;
    };

    static void Callback(int stream, int dataType, const uint8_t* data, int length, void* user);
    // The blocks kept (since the last Take).
    size_t Count() const;
    std::vector<Block> Copy() const;
    std::vector<Block> Take();

    std::atomic<int> blocks{0}, keyFrames{0}, width{0}, height{0}, afterClose{0};
    std::atomic<bool> closed{false};

private:
    mutable std::mutex m_mutex;
    std::vector<Block> m_kept;
};

// "(type,size) ..." of blocks, for the messages of failed checks.
std::string DescribeBlocks(const std::vector<LiveSink::Block>& blocks);

// An exception message callback's user: (login, value) of every call.
class ExceptionLog {
public:
    static void Callback(int login, int kind, int value, void* user);
    std::vector<std::pair<int, int>> Calls() const;
    // The logins of the calls, in order.
    std::vector<int> Logins() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_calls;
};
