/*
 * Implements both ends of a client's work with a device: the login with its requests and events,
 * and the media channels. A login is made by a handshake and joins the shared session loop in
 * start(); from then on the loop's calls read messages, send keepalives, detect a loss and run
 * handlers. request() blocks its caller until the loop's reading delivers the answer with the same
 * id. A media channel has its own connection and thread, and is tied to its login just by the
 * token and a shared heard clock, which its data moves forward.
 */
#include "DevsimClient.h"

#include "TestTime.h"

#include <algorithm>
#include <map>
#include <string>
#include <chrono>

namespace devsim {

namespace {

// A steady clock, so that setting the system time cannot look like a silence of the device.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long a request that only tidies up waits for a device that has gone quiet.
constexpr int kQuietWaitMs = 500;

// The heard clocks of the logins started in this process, by device address and login token, so
// their media channels can tell them.
std::mutex g_heardMutex;
// Weak, so that an entry does not keep the clock of a finished login alive.
std::map<std::string, std::weak_ptr<HeardClock>> g_heard;

// The token is part of the key because one device may have several logins at once.
std::string heardKey(const std::string& host, int port, uint64_t token) {
    return host + ":" + std::to_string(port) + "#" + std::to_string(token);
}

// Clears out expired entries on the way, so the map does not keep growing as logins come and go.
void registerHeard(const std::string& key, const std::shared_ptr<HeardClock>& clock) {
    std::lock_guard<std::mutex> lock(g_heardMutex);
    for (auto it = g_heard.begin(); it != g_heard.end();)
        it = it->second.expired() ? g_heard.erase(it) : std::next(it);
    g_heard[key] = clock;
}

// Null when no login with this key was started here or it is gone; a media channel then works
// without a clock.
std::shared_ptr<HeardClock> heardClockOf(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_heardMutex);
    auto it = g_heard.find(key);
    return it == g_heard.end() ? nullptr : it->second.lock();
}

} // namespace

void DeviceDescription::write(Writer& w) const {
    w.str(name).str(model).str(firmware).str(deviceId).str(mac);
    w.i32(deviceType).i32(channels).i32(alarmInputs).i32(alarmOutputs).i32(talkChannels).i32(ipChannels).i32(disks);
    w.i32(mainWidth).i32(mainHeight).i32(subWidth).i32(subHeight).i32(frameRate);
}

// The order must stay that of write(), since the fields carry no names; the single check at the
// end covers them all.
bool DeviceDescription::read(Reader& r) {
    name = r.str();
    model = r.str();
    firmware = r.str();
    deviceId = r.str();
    mac = r.str();
    for (int32_t* v : {&deviceType, &channels, &alarmInputs, &alarmOutputs, &talkChannels, &ipChannels, &disks,
                       &mainWidth, &mainHeight, &subWidth, &subHeight, &frameRate})
        *v = r.i32();
    return r.ok();
}

void RecordingFile::write(Writer& w) const {
    w.i32(channel).i32(type).u32(start).u32(end).u32(size);
}

bool RecordingFile::read(Reader& r) {
    channel = r.i32();
    type = r.i32();
    start = r.u32();
    end = r.u32();
    size = r.u32();
    return r.ok();
}

// An earlier thread must have been stopped first: assigning over a joinable std::thread terminates
// the process.
void ReaderThread::start(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::thread(std::move(body));
}

// The thread is moved out under the lock but joined without it, so a long join does not block
// start() or another stop(), which finds an empty handle.
void ReaderThread::stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (!thread.joinable())
        return;
    // A thread cannot join itself; this happens when a handler closes its own channel.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

// Connects, sends the opening message and reads the answer of the expected type.
static int32_t handshake(const std::string& host, int port, uint16_t type, const std::vector<uint8_t>& payload,
                         uint16_t answerType, int timeoutMs, std::unique_ptr<DevsimConnection>& conn, Message& answer) {
    // timeoutMs applies to the connect and again to the reading of the answer, so the whole
    // handshake may take longer than that. With 0 or less the answer is awaited for 5 seconds.
    conn = DevsimConnection::connectTo(host, port, timeoutMs);
    if (!conn || !conn->send(type, payload))
        return ResultNoConnection;
    bool timedOut = false;
    if (!conn->read(answer, timeoutMs > 0 ? timeoutMs : 5000, &timedOut))
        return timedOut ? ResultTimeout : ResultNoConnection;
    return answer.type == answerType ? ResultOk : ResultNoConnection;
}

// out is set just on success, and the new session reads nothing until start() is called.
int32_t DevsimSession::login(const std::string& host, int port, const std::string& user, const std::string& password,
                             int timeoutMs, std::shared_ptr<DevsimSession>& out) {
    Writer w;
    w.str(user).str(password);
    std::unique_ptr<DevsimConnection> conn;
    Message m;
    int32_t shaken = handshake(host, port, MsgLogin, w.data(), MsgLoginAnswer, timeoutMs, conn, m);
    if (shaken != ResultOk)
        return shaken;
    Reader r(m.payload);
    int32_t result = r.i32();
    uint64_t token = r.u64();
    DeviceDescription desc;
    if (!r.ok())
        return ResultNoConnection;
    // Checked before the description is read, so a refusal keeps its own result even when no
    // description follows it.
    if (result != ResultOk)
        return result;
    if (!desc.read(r))
        return ResultNoConnection;
    auto s = std::shared_ptr<DevsimSession>(new DevsimSession);
    s->m_conn = std::move(conn);
    s->m_description = desc;
    s->m_token = token;
    s->m_host = host;
    s->m_port = port;
    out = s;
    return ResultOk;
}

DevsimSession::~DevsimSession() {
    close();
}

void DevsimSession::setSilenceLimit(int milliseconds) {
    m_silenceLimitMs = std::max(milliseconds, 0);
}

// A quarter of the limit, kept within 50 to 1000 ms: a limit of 2000 gives 500, one of 100 gives
// 50 and one of 10000 gives 1000.
int DevsimSession::keepaliveMs() const {
    return m_silenceLimitMs > 0 ? std::clamp(m_silenceLimitMs / 4, 50, 1000) : -1;
}

int64_t DevsimSession::quietMs() const {
    return steadyMs() - m_heard->lastMs;
}

// With a limit of 2000 the interval is 500, so after more than 1000 ms of quiet a wait of 5000
// becomes 500, while one of 300 stays as it is. A lost connection shortens the wait in the same
// way.
int DevsimSession::boundedWait(int timeoutMs) const {
    bool connected;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connected = m_connected;
    }
    if (!connected || (keepaliveMs() > 0 && quietMs() > 2 * keepaliveMs()))
        return std::min(timeoutMs > 0 ? timeoutMs : kQuietWaitMs, kQuietWaitMs);
    return timeoutMs;
}

// The answer finds no entry in m_pending and take() drops it; by then loopReadable() has already
// moved the heard clocks.
void DevsimSession::sendKeepalive() {
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextId++; // no one waits for it: any answer shows the device is alive
    }
    Writer w;
    w.u32(id).u16(OpKeepalive);
    // Never waits: another sender on the connection, or a device that does not take it, skips a turn.
    bool busy = false;
    if (!m_conn->trySend(MsgRequest, w.data(), &busy) && !busy)
        m_conn->shutdown(); // the loop then reads the end
}

void DevsimSession::start(EventHandler onEvent, LostHandler onLost) {
    m_onEvent = std::move(onEvent);
    m_onLost = std::move(onLost);
    const int64_t now = SessionLoop::steadyMs();
    // Silence counts from here, not from the login, so a late start() does not begin with a device
    // that seems lost.
    m_heard->lastMs = now;
    m_controlHeardMs = now;
    m_lastKeepaliveMs = now;
    registerHeard(heardKey(m_host, m_port, m_token), m_heard);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // close() came first: the session must not join the loop any more.
        if (m_userClosed)
            return;
        m_started = true;
    }
    SessionLoop::instance().add(asMember(), keepaliveMs() > 0 ? now + keepaliveMs() : -1);
}

// m_posted keeps the session from being handed to the pool twice, which is what makes its handlers
// run one at a time. The lock is released around post(), so the caller must not rely on state it
// read before this call.
void DevsimSession::queueEvent(bool lost, int kind, int channel, int state, std::unique_lock<std::mutex>& lock) {
    m_events.push_back({lost, kind, channel, state});
    if (m_posted || m_stopDispatch)
        return;
    m_posted = true;
    lock.unlock();
    SessionLoop::instance().post(asMember());
    lock.lock();
}

// True means events are left and m_posted stays set. Where false is returned, m_posted is cleared
// under the same lock that found nothing to run, so an event queued right after that posts the
// session anew.
bool DevsimSession::loopDispatch() {
    // Events of one login run in a row, then other logins get their turn.
    constexpr int kInARow = 64;
    for (int n = 0; n < kInARow; ++n) {
        Event e;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopDispatch || m_events.empty() || m_userClosed) {
                m_posted = false;
                return false;
            }
            e = m_events.front();
            m_events.pop_front();
            // Set under the lock that took the event, so close() either prevents the handler or
            // sees it and waits for it.
            m_inHandler = true;
            m_handlerThread = std::this_thread::get_id();
        }
        if (e.lost) {
            // Asked again because close() may have come after the event was taken.
            if (m_onLost && !m_userClosed)
                m_onLost();
        } else if (m_onEvent && !m_userClosed) {
            m_onEvent(e.kind, e.channel, e.state);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inHandler = false;
        m_handlerThread = std::thread::id();
        if (e.lost)
            m_stopDispatch = true; // nothing follows a loss
        m_cond.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopDispatch || m_events.empty() || m_userClosed) {
        m_posted = false;
        return false;
    }
    return true;
}

// An answer whose id is no longer pending, as after a request that timed out, is still a valid
// message and is dropped without ending the connection.
bool DevsimSession::take(const Message& m) {
    Reader r(m.payload);
    if (m.type == MsgAnswer) {
        uint32_t id = r.u32();
        int32_t result = r.i32();
        std::vector<uint8_t> data = r.bytes();
        if (!r.ok())
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pending.find(id);
        if (it != m_pending.end()) {
            it->second.done = true;
            it->second.result = result;
            it->second.data = std::move(data);
            m_cond.notify_all();
        }
        return true;
    }
    if (m.type == MsgEvent) {
        int kind = r.u16();
        int channel = r.i32();
        int state = r.i32();
        if (!r.ok())
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        queueEvent(false, kind, channel, state, lock);
        return true;
    }
    return false; // a message that has no place on a control connection
}

bool DevsimSession::loopReadable() {
    std::vector<Message> messages;
    const bool open = m_conn->receive(messages);
    if (!messages.empty()) {
        m_controlHeardMs = SessionLoop::steadyMs();
        m_heard->lastMs = m_controlHeardMs;
    }
    // Messages that came in together with the end of the connection are handled first, so their
    // events are queued ahead of the loss.
    for (const Message& m : messages)
        if (!take(m)) {
            ended();
            return false;
        }
    if (!open)
        ended();
    return open;
}

// Returns the time of the next check, -1 without a silence limit, or -2 once the device is given
// up. With a limit of 2000 the interval is 500 and the probe 125: last heard at 10000, the device
// is asked every 500 ms until 11000, then every 125 ms, and from just past 12000 it counts as lost
// once the latest ask is 125 ms old.
int64_t DevsimSession::loopDue(int64_t nowMs) {
    const int interval = keepaliveMs();
    if (interval <= 0)
        return -1;
    // Near the silence limit the device is asked this often, and a loss is told only when the last
    // of these asks has had this long to be answered (and nothing else was heard meanwhile).
    const int probe = std::max(interval / 4, 25);
    const int64_t heard = m_heard->lastMs;
    if (nowMs - heard > m_silenceLimitMs && m_lastKeepaliveMs > heard && nowMs - m_lastKeepaliveMs >= probe) {
        ended(); // a hung device: reported as lost
        return -2;
    }
    const int64_t nearFrom = heard + m_silenceLimitMs - 2 * interval;
    const int every = nowMs > nearFrom ? probe : interval;
    // Looks at the control connection's own clock: data on a media channel puts off the loss but
    // does not replace keepalives here.
    if (nowMs - m_controlHeardMs >= every && nowMs - m_lastKeepaliveMs >= every) {
        sendKeepalive();
        m_lastKeepaliveMs = nowMs;
    }
    if (nowMs > nearFrom)
        return nowMs + probe;
    // One past nearFrom, because the faster asking starts only when the time is greater than it.
    const int64_t nextKeepalive = std::max(m_controlHeardMs, m_lastKeepaliveMs) + interval;
    return std::min(nextKeepalive, nearFrom + 1);
}

// Waiting requests wake, see m_connected false and fail. The exchange lets the loss be queued once
// at most, and not at all after close(), which sets m_closing itself.
void DevsimSession::ended() {
    m_conn->shutdown();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_connected = false;
    m_cond.notify_all();
    if (!m_closing.exchange(true))
        queueEvent(true, 0, 0, 0, lock);
}

int32_t DevsimSession::request(Op op, const std::vector<uint8_t>& args, std::vector<uint8_t>* data, int timeoutMs) {
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected)
            return ResultNoConnection;
        id = m_nextId++;
        // Entered before the request is sent, since the answer may be read by the loop before
        // send() has even returned.
        m_pending[id];
    }
    Writer w;
    w.u32(id).u16(op);
    std::vector<uint8_t>& p = w.data();
    p.insert(p.end(), args.begin(), args.end());
    bool sent = m_conn->send(MsgRequest, p);
    std::unique_lock<std::mutex> lock(m_mutex);
    // In the sanitizer builds the simulated device answers as much slower as the tests' limits grow
    // there (VELMO_TEST_TIME_SCALE); elsewhere a request waits exactly as long as asked.
    const int waitMs = velmotest::ScaledMs(timeoutMs > 0 ? timeoutMs : 5000);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // The reference holds while other requests come and go: map entries do not move, and this one
    // is erased just below.
    Pending& pend = m_pending[id];
    // The deadline is fixed once, so wake-ups meant for other requests do not lengthen the wait.
    while (sent && !pend.done && m_connected)
        if (m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    // An answer that did arrive wins, even if the connection ended or the time ran out at the same
    // moment.
    int32_t result = pend.done ? pend.result : (m_connected && sent ? ResultTimeout : ResultNoConnection);
    if (pend.done && data)
        *data = std::move(pend.data);
    m_pending.erase(id);
    return result;
}

// The flags are set before the shutdown so that the end it causes is not told as a loss.
void DevsimSession::close() {
    m_userClosed = true;
    m_closing = true;
    if (m_conn)
        m_conn->shutdown();
    bool started;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        started = m_started;
        m_stopDispatch = true;
        m_events.clear();
        m_cond.notify_all();
    }
    // Passes the bare pointer because close() also runs in the destructor, where
    // shared_from_this() would throw.
    if (started)
        SessionLoop::instance().remove(this);
    // No handler runs once this returns, unless this is called from that handler.
    std::unique_lock<std::mutex> lock(m_mutex);
    // A handler that closes its own login would otherwise wait for itself forever.
    m_cond.wait(lock, [this] { return !m_inHandler || m_handlerThread == std::this_thread::get_id(); });
}

// The total is read before the result is judged, so a refusal without one is reported as
// ResultNoConnection. total and out are written just on success.
int32_t DevsimMedia::open(const std::string& host, int port, uint64_t token, MediaKind kind,
                          const std::vector<uint8_t>& args, int timeoutMs, std::shared_ptr<DevsimMedia>& out,
                          uint32_t* total) {
    Writer w;
    w.u64(token).u16(kind);
    w.data().insert(w.data().end(), args.begin(), args.end());
    std::unique_ptr<DevsimConnection> conn;
    Message m;
    int32_t shaken = handshake(host, port, MsgOpenMedia, w.data(), MsgMediaAnswer, timeoutMs, conn, m);
    if (shaken != ResultOk)
        return shaken;
    Reader r(m.payload);
    int32_t result = r.i32();
    uint32_t t = r.u32();
    if (!r.ok())
        return ResultNoConnection;
    if (result != ResultOk)
        return result;
    if (total)
        *total = t;
    auto media = std::shared_ptr<DevsimMedia>(new DevsimMedia);
    media->m_conn = std::move(conn);
    // Looked up once: a channel opened before the login's start() gets no clock and does not count
    // towards hearing from the device.
    media->m_heard = heardClockOf(heardKey(host, port, token));
    out = media;
    return ResultOk;
}

DevsimMedia::~DevsimMedia() {
    close();
}

void DevsimMedia::start(DataHandler onData, EndHandler onEnd) {
    m_onData = std::move(onData);
    m_onEnd = std::move(onEnd);
    // The thread holds the channel alive while run() works. If that is the last owner, the
    // destructor runs on this very thread and ReaderThread detaches instead of joining.
    std::shared_ptr<DevsimMedia> self = shared_from_this();
    m_thread.start([self] { self->run(); });
}

void DevsimMedia::run() {
    Message m;
    int32_t reason = -1;
    while (!m_closing && m_conn->read(m)) {
        Reader r(m.payload);
        if (m.type == MsgMediaData) {
            uint16_t type = r.u16();
            uint32_t done = r.u32();
            uint32_t total = r.u32();
            uint32_t size = r.u32();
            // The four fields take 2 + 4 + 4 + 4 = 14 bytes, so a payload of 100 must name a size
            // of 86. Testing ok() first keeps the subtraction from wrapping on a shorter payload.
            if (!r.ok() || size != m.payload.size() - 14)
                break;
            if (m_heard)
                m_heard->lastMs = steadyMs();
            if (m_onData && !m_closing)
                m_onData(type, done, total, m.payload.data() + 14, size);
        } else if (m.type == MsgMediaEnd) {
            reason = r.i32();
            if (!r.ok())
                reason = -1;
            break;
        } else {
            break;
        }
    }
    m_conn->shutdown();
    // The reason is still -1 if the loop ended on a failed read or an unexpected message. After
    // close() the end is not told.
    if (!m_closing.exchange(true) && m_onEnd)
        m_onEnd(reason);
}

bool DevsimMedia::control(int32_t control, int32_t value) {
    Writer w;
    w.i32(control).i32(value);
    return m_conn->send(MsgMediaControl, w.data());
}

// Sends a 32-bit length followed by the data, which is handed to send() separately and so is not
// copied into the Writer.
bool DevsimMedia::sendTalk(const uint8_t* data, size_t size) {
    Writer w;
    w.u32(static_cast<uint32_t>(size));
    bool timedOut = false;
    if (m_conn->send(MsgTalkData, w.data(), data, size, kTalkSendLimitMs, &timedOut))
        return true;
    if (timedOut) // part of a message may be out: nothing more can follow on this connection
        m_conn->shutdown();
    return false;
}

// The shutdown comes before the join, as it ends a read that run() may be blocked in.
void DevsimMedia::close() {
    m_closing = true;
    if (m_conn)
        m_conn->shutdown();
    m_thread.stop();
}

} // namespace devsim
