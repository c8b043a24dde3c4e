// Test support of the data channel: access to the state the connect flow would reach, and
// listeners that record what the channel reports.
#pragma once

#include "QuietChannelListener.h"

#include "vantor/DataChannel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vantor {

// Puts a channel into the connected, started state that the connect flow would reach.
struct DataChannelTestAccess {
    static void connect(const sp<DataChannel>& channel, const sp<Connection>& connection) {
        Mutex::Autolock l(channel->mLock);
        channel->mCurrentConnection = connection;
        channel->mStarted = true;
    }
    static void setFlowMode(const sp<DataChannel>& channel, uint32_t mode) {
        Mutex::Autolock l(channel->mLock);
        channel->mFlowMode = mode;
    }
    // Connected long enough ago that a loss is not taken as a failed connect, and reading.
    static void startReading(const sp<DataChannel>& channel, int64_t sinceFlowStartUs, int64_t idleTimeoutUs) {
        Mutex::Autolock l(channel->mLock);
        channel->mFlowStartUs = VLooper::GetNowUs() - sinceFlowStartUs;
        channel->mLastDataUs = VLooper::GetNowUs();
        channel->mIdleTimeoutUs = idleTimeoutUs;
        channel->mConnected = true;
        channel->startReading();
    }
    // Waits for a connect attempt of the direct path other than `previous` and leaves it the given
    // budget, so that a check that keeps answering "connecting" runs out within a few rounds.
    static sp<Connection> shortenConnectCheck(const sp<DataChannel>& channel, int32_t budgetMs,
                                              const sp<Connection>& previous = nullptr) {
        return shortenCheck(channel, &DataChannel::mFlowConnection, &DataChannel::mFlowBudget, budgetMs, previous);
    }
    // The same for the relayed connection.
    static sp<Connection> shortenForwardCheck(const sp<DataChannel>& channel, int32_t budgetMs) {
        return shortenCheck(channel, &DataChannel::mForwardConnection, &DataChannel::mForwardBudget, budgetMs, nullptr);
    }
    // Moves the last restart or direct connection into the past, as if the connection had lasted.
    static void backdateFlowStart(const sp<DataChannel>& channel, int64_t us) {
        Mutex::Autolock l(channel->mLock);
        channel->mFlowStartUs -= us;
    }
    static sp<Connection> shortenCheck(const sp<DataChannel>& channel, sp<Connection> DataChannel::*connection,
                                       int32_t DataChannel::*budget, int32_t budgetMs, const sp<Connection>& previous) {
        for (int i = 0; i < 1000; ++i) {
            {
                Mutex::Autolock l(channel->mLock);
                const sp<Connection>& current = channel.get()->*connection;
                if (current != nullptr && current != previous) {
                    channel.get()->*budget = budgetMs;
                    return current;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }
    // Waits until a lost connection has set the reconnect wait's budget, then leaves it the given
    // budget; the budget that was found, or -1 when no loss was noticed.
    static int32_t shortenReconnectWait(const sp<DataChannel>& channel, int32_t budgetMs) {
        for (int i = 0; i < 1000; ++i) {
            {
                Mutex::Autolock l(channel->mLock);
                if (!channel->mConnected && channel->mFlowState == -1) {
                    const int32_t found = channel->mFlowBudget;
                    channel->mFlowBudget = budgetMs;
                    return found;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

} // namespace vantor

namespace vantor_test {

using namespace vantor;
using Bytes = std::vector<uint8_t>;

struct Call {
    std::string what;
    Bytes data;
    Bytes info;
    int a = 0;
    int b = 0;
    int key = -1;
    bool operator==(const Call& o) const {
        return what == o.what && data == o.data && info == o.info && a == o.a && b == o.b && key == o.key;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.what << "(" << c.data.size() << " bytes, info " << c.info.size() << ", " << c.a << ", " << c.b
              << ", key " << c.key << ")";
}

inline Bytes bytes(const uint8_t* p, uint32_t n) {
    return Bytes(p, p + n);
}

// Records the media operations; the connection events are not reached by frame handling.
class RecordingListener : public QuietChannelListener {
public:
    std::vector<Call> calls;

    void onAudioData(const uint8_t* d, uint32_t n, int word) override {
        calls.push_back({"audio", bytes(d, n), {}, word, 0, -1});
    }
    void onVideoData(const uint8_t* d, uint32_t n, int w2, int w3, int key) override {
        calls.push_back({"video", bytes(d, n), {}, w2, w3, key});
    }
    void onTlvData(uint16_t type, const uint8_t* v, uint16_t n) override {
        calls.push_back({"tlv", bytes(v, n), {}, type, 0, -1});
    }
    void onVideoDataWithInfo(const uint8_t* d, uint32_t n, const uint8_t* i, uint32_t in, int w2, int w3,
                             int key) override {
        calls.push_back({"videoInfo", bytes(d, n), bytes(i, in), w2, w3, key});
    }
    void onAudioDataWithInfo(const uint8_t* d, uint32_t n, const uint8_t* i, uint32_t in, int word) override {
        calls.push_back({"audioInfo", bytes(d, n), bytes(i, in), word, 0, -1});
    }
    void onExtData(const uint8_t* v, uint32_t n) override { calls.push_back({"ext", bytes(v, n), {}, 0, 0, -1}); }
    void onRawData(const uint8_t*, int) override {}
};

inline Bytes le32s(std::initializer_list<uint32_t> words) {
    Bytes out;
    for (uint32_t w : words)
        out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    return out;
}

// Records the connection events of the looper thread, and every received byte in order.
class EventListener : public RecordingListener {
public:
    // Whether each received block is an event of its own ("raw <first byte>x<count>"); the test may
    // change it while the looper thread delivers.
    std::atomic<bool> rawEvents{true};

    void onConnecting(DataChannel*) override { add("connecting"); }
    void onConnected(int mode, const char* address, int port) override {
        add("connected " + std::to_string(mode) + " " + address + ":" + std::to_string(port));
    }
    void onModeChanged(int mode, const char* address, int port) override {
        add("mode changed " + std::to_string(mode) + " " + address + ":" + std::to_string(port));
    }
    void onDisconnected(int code) override { add("disconnected " + std::to_string(code)); }
    void onReconnecting() override { add("reconnecting"); }
    void onRawData(const uint8_t* data, int count) override {
        std::lock_guard<std::mutex> l(mLock);
        received.insert(received.end(), data, data + count);
        if (rawEvents)
            events.push_back("raw " + std::to_string(data[0]) + "x" + std::to_string(count));
        mChanged.notify_all();
    }

    // Waits for the n-th event; the events so far.
    std::vector<std::string> waitFor(size_t n) {
        std::unique_lock<std::mutex> l(mLock);
        mChanged.wait_for(l, std::chrono::seconds(10), [&] { return events.size() >= n; });
        return events;
    }
    // Waits until at least n bytes have been received; the bytes so far.
    Bytes waitReceived(size_t n) {
        std::unique_lock<std::mutex> l(mLock);
        mChanged.wait_for(l, std::chrono::seconds(20), [&] { return received.size() >= n; });
        return received;
    }

private:
    void add(const std::string& e) {
        std::lock_guard<std::mutex> l(mLock);
        events.push_back(e);
        mChanged.notify_all();
    }
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> events;
    Bytes received;
};

} // namespace vantor_test
