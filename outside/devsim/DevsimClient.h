// The client library of the device simulator: a login (control connection, read by the process's
// one session loop) and media channels (one connection each: live, playback, download, talk, each
// with its reader thread). Handlers never run while the library holds a lock.
#pragma once

#include "DevsimConnection.h"
#include "SessionLoop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace devsim {

// What a device tells about itself at login.
struct DeviceDescription {
    std::string name, model, firmware, deviceId, mac;
    int32_t deviceType = 0; // 0 DVR, 1 NVR, 2 IPC, 3 HVR, 4 IVR, 5 MVR
    int32_t channels = 0, alarmInputs = 0, alarmOutputs = 0, talkChannels = 0, ipChannels = 0, disks = 0;
    int32_t mainWidth = 0, mainHeight = 0, subWidth = 0, subHeight = 0, frameRate = 0;
    void write(Writer& w) const;
    bool read(Reader& r);
};

// A found recording.
struct RecordingFile {
    int32_t channel = 0, type = 0;
    uint32_t start = 0, end = 0, size = 0; // [start, end) seconds since 1970; size in bytes
    void write(Writer& w) const;
    bool read(Reader& r);
};

constexpr int32_t ResultTimeout = -100;
constexpr int32_t ResultNoConnection = -101;

// Joins its thread on stop, or detaches when stop runs on that very thread. Start and stop may run
// on different threads (a login's thread starts a channel that the caller closes meanwhile); a
// thread started after a stop is joined by the next stop or by the destructor.
class ReaderThread {
public:
    ~ReaderThread() { stop(); }
    void start(std::function<void()> body);
    void stop();

private:
    std::mutex m_mutex; // m_thread
    std::thread m_thread;
};

// When a login's device was last heard from: on the login's own connection or on any media
// channel opened with its token (a device that streams again is back, whatever its keepalives).
struct HeardClock {
    std::atomic<int64_t> lastMs{0}; // steady clock
};

class DevsimSession : public std::enable_shared_from_this<DevsimSession>, private LoopMember {
public:
    using EventHandler = std::function<void(int kind, int channel, int state)>;
    using LostHandler = std::function<void()>;

    // Result (ResultOk, ResultBadPassword, ResultRefused, ResultTimeout, ResultNoConnection).
    static int32_t login(const std::string& host, int port, const std::string& user, const std::string& password,
                         int timeoutMs, std::shared_ptr<DevsimSession>& out);
    ~DevsimSession();
    // Keeps the connection alive: with a limit above 0, a device heard from less often than a
    // keepalive interval gets a keepalive, and one silent for longer than the limit counts as lost
    // (its connection is closed). Data on a media channel of the login counts as hearing from it,
    // and near the limit the device is asked more often, so a silence that has ended is not
    // reported as a loss afterwards. Set before start().
    void setSilenceLimit(int milliseconds);
    // Starts reading: events go to onEvent; onLost runs once when the device closes the
    // connection or falls silent (not after close()). Both run in order, one at a time, on the
    // session loop's pool, so they may send requests of this login.
    void start(EventHandler onEvent, LostHandler onLost);
    // timeoutMs, or a short wait when the device has not been heard from for a while: a request
    // that only tidies up should not wait out a hung device.
    int boundedWait(int timeoutMs) const;
    // Sends a request and waits for its answer; the result, or ResultTimeout/ResultNoConnection.
    int32_t request(Op op, const std::vector<uint8_t>& args, std::vector<uint8_t>* data, int timeoutMs);
    void close();

    const DeviceDescription& description() const { return m_description; }
    uint64_t token() const { return m_token; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }

    // The threads that serve every login of the process (they do not grow with the logins).
    static int loopThreads() { return SessionLoop::instance().threads(); }

private:
    // The session as the loop holds it (sharing the session's ownership).
    std::shared_ptr<LoopMember> asMember() { return {shared_from_this(), static_cast<LoopMember*>(this)}; }
    // The session loop's calls.
    int loopFd() const override { return m_conn->fd(); }
    bool loopReadable() override;
    int64_t loopDue(int64_t nowMs) override;
    bool loopDispatch() override;
    // Takes one message of the device; false when it has no place here (the connection then ends).
    bool take(const Message& m);
    // The connection ended: requests fail, and the loss is told unless the login was closed.
    void ended();
    // Queues an event and has the pool run it; under m_mutex.
    void queueEvent(bool lost, int kind, int channel, int state, std::unique_lock<std::mutex>& lock);
    void sendKeepalive();
    int keepaliveMs() const; // -1 without a silence limit
    int64_t quietMs() const; // since the device was last heard from
    struct Event {
        bool lost;
        int kind, channel, state;
    };
    struct Pending {
        bool done = false;
        int32_t result = 0;
        std::vector<uint8_t> data;
    };
    std::unique_ptr<DevsimConnection> m_conn;
    DeviceDescription m_description;
    uint64_t m_token = 0;
    std::string m_host;
    int m_port = 0;
    EventHandler m_onEvent;
    LostHandler m_onLost;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<uint32_t, Pending> m_pending;
    uint32_t m_nextId = 1;
    bool m_connected = true;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_userClosed{false};
    int m_silenceLimitMs = 0;
    std::shared_ptr<HeardClock> m_heard = std::make_shared<HeardClock>();
    int64_t m_controlHeardMs = 0; // the loop's thread only: the login's own connection
    int64_t m_lastKeepaliveMs = 0;         // the loop's thread only
    bool m_started = false;
    std::deque<Event> m_events;            // under m_mutex, as the rest below
    bool m_stopDispatch = false;
    bool m_posted = false;                 // the pool has the session to run its events
    bool m_inHandler = false;
    std::thread::id m_handlerThread;
};

class DevsimMedia : public std::enable_shared_from_this<DevsimMedia> {
public:
    using DataHandler =
        std::function<void(uint16_t dataType, uint32_t done, uint32_t total, const uint8_t* data, size_t size)>;
    using EndHandler = std::function<void(int32_t reason)>; // reason 0: finished; -1: connection lost

    // Opens a media channel of a login (token); total receives the answer's total.
    static int32_t open(const std::string& host, int port, uint64_t token, MediaKind kind,
                        const std::vector<uint8_t>& args, int timeoutMs, std::shared_ptr<DevsimMedia>& out,
                        uint32_t* total = nullptr);
    ~DevsimMedia();
    void start(DataHandler onData, EndHandler onEnd);
    bool control(int32_t control, int32_t value);
    // Talk data to the device. A device that has not taken it within the talk's send limit has
    // stopped reading: the talk's connection is shut down (the talk ends) and false is returned, as
    // for every send after it.
    bool sendTalk(const uint8_t* data, size_t size);
    static constexpr int kTalkSendLimitMs = 3000;
    // Ends the channel; no handler runs after it returns unless it is called from a handler.
    void close();

private:
    void run();
    std::unique_ptr<DevsimConnection> m_conn;
    std::shared_ptr<HeardClock> m_heard; // of the login the channel was opened with, if known
    DataHandler m_onData;
    EndHandler m_onEnd;
    std::atomic<bool> m_closing{false};
    ReaderThread m_thread;
};

} // namespace devsim
