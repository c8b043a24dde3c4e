// A connection for tests: reads are served from scripted chunks (one chunk at most per read), writes
// are recorded, and each write can be capped to force partial writes.
#pragma once

#include "vantor/Connection.h"

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace vantor_test {

using Bytes = std::vector<uint8_t>;

// One TLV: type and length little-endian (the length field may be given apart from the value), value.
inline void tlv(Bytes& out, uint16_t type, const Bytes& value, int lengthField = -1) {
    const uint16_t n = lengthField < 0 ? uint16_t(value.size()) : uint16_t(lengthField);
    out.insert(out.end(), {uint8_t(type), uint8_t(type >> 8), uint8_t(n), uint8_t(n >> 8)});
    out.insert(out.end(), value.begin(), value.end());
}

// A whole VIZO frame: big-endian length, sequence word 0, the TLVs.
inline Bytes frame(const Bytes& tlvs) {
    const uint32_t l = uint32_t(tlvs.size() + 4);
    Bytes out = {uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l), 0, 0, 0, 0};
    out.insert(out.end(), tlvs.begin(), tlvs.end());
    return out;
}

class ScriptedConnection : public vantor::Connection {
public:
    ScriptedConnection() : Connection(1) {}

    std::deque<Bytes> chunks;
    bool broken = false;

    // For a reader on another thread: hands over a chunk, or breaks the connection.
    void push(Bytes chunk) {
        std::lock_guard<std::mutex> l(mLock);
        chunks.push_back(std::move(chunk));
        mChanged.notify_all();
    }
    void breakNow() {
        std::lock_guard<std::mutex> l(mLock);
        broken = true;
        mChanged.notify_all();
    }
    // Chunks not yet read.
    size_t unread() {
        std::lock_guard<std::mutex> l(mLock);
        return chunks.size();
    }
    bool disconnected() {
        std::lock_guard<std::mutex> l(mLock);
        return mDisconnected;
    }

    // Caps for the coming writes, one per write, and the cap of every write after them (-1: none).
    // A cap of 0 fails the write.
    void capWrites(std::deque<int> caps, int thenCap = -1) {
        std::lock_guard<std::mutex> l(mLock);
        mCaps = std::move(caps);
        mThenCap = thenCap;
    }
    Bytes written() {
        std::lock_guard<std::mutex> l(mLock);
        return mWritten;
    }
    // Waits until at least count bytes have been written; false after the given seconds.
    bool waitWritten(size_t count, int seconds = 10) {
        std::unique_lock<std::mutex> l(mLock);
        return mChanged.wait_for(l, std::chrono::seconds(seconds), [&] { return mWritten.size() >= count; });
    }

    void disconnect() override {
        std::lock_guard<std::mutex> l(mLock);
        mDisconnected = true;
    }
    int openConnection(uint16_t) override { return 1; }
    int readData(void* buffer, uint32_t length, int) override {
        std::lock_guard<std::mutex> l(mLock);
        if (broken)
            return -1;
        if (chunks.empty())
            return 0;
        Bytes& front = chunks.front();
        const uint32_t n = length < front.size() ? length : uint32_t(front.size());
        if (n > 0)
            memcpy(buffer, front.data(), n);
        front.erase(front.begin(), front.begin() + n);
        if (front.empty())
            chunks.pop_front();
        return int(n);
    }
    int readData(void* buffer, uint32_t length, sockaddr_in&, int ms) override { return readData(buffer, length, ms); }
    int writeData(const void* buffer, uint32_t length, int) override {
        std::lock_guard<std::mutex> l(mLock);
        uint32_t n = length;
        if (!mCaps.empty()) {
            n = mCaps.front() < int(length) ? uint32_t(mCaps.front()) : length;
            mCaps.pop_front();
        } else if (mThenCap >= 0 && uint32_t(mThenCap) < length) {
            n = uint32_t(mThenCap);
        }
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        mWritten.insert(mWritten.end(), p, p + n);
        mChanged.notify_all();
        return int(n);
    }
    int writeData(const char*, uint16_t, const void*, uint32_t, int) override { return -1; }
    int waitConnected(int) override { return 1; }
    int waitData(int ms) override {
        std::unique_lock<std::mutex> l(mLock);
        mChanged.wait_for(l, std::chrono::milliseconds(ms), [&] { return broken || !chunks.empty(); });
        return broken ? -1 : chunks.empty() ? 0 : 1;
    }
    int setOption(int, int) override { return 0; }
    int getOption(int, int&) override { return 0; }
    uint16_t getLocalPort() override { return 0; }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<int> mCaps;
    int mThenCap = -1;
    Bytes mWritten;
    bool mDisconnected = false;
};

} // namespace vantor_test
