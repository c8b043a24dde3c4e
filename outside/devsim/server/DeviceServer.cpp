/*
 * Carries each accepted connection from its first message to its end. acceptForever gives a
 * connection a thread in serve, where that message makes it a login session or a media stream. A
 * login yields the token that a media connection must present. Live and recorded streams send from
 * the connection's thread while a second thread reads the client's controls; the two meet in a
 * small shared state behind a mutex. Handlers simply return when a stream ends, and serve then
 * shuts the connection down and unregisters it.
 */
#include "DeviceServer.h"

#include "../PrivateFrame.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace devsim {

namespace {

// At 30 frames a second this is two seconds of video waiting for one receiver.
constexpr int kLiveQueueLimit = 60;
constexpr size_t kAudioBytes = 320; // 40 ms of 8 kHz G.711

// 40 ms of a 1 kHz tone in G.711 A-law.
const std::vector<uint8_t>& toneFrame() {
    // Built once, on the first call, and then shared by all live threads. The 320 samples hold
    // exactly 40 periods of 8 samples, so frames sent one after another join without a jump in the
    // tone.
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> out(kAudioHeadSize + kAudioBytes);
        writeAudioHead(out.data(), static_cast<uint16_t>(kAudioBytes));
        for (size_t i = 0; i < kAudioBytes; ++i) {
            int sample = static_cast<int>(8000 * sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 8000.0));
            int sign = sample >= 0 ? 0x80 : 0;
            int mag = std::min(std::abs(sample), 32635) >> 3;
            int seg = 0;
            // Halving until the value fits five bits gives the segment; the low four bits are
            // kept. The peak sample 8000 becomes 1000 after the shift by 3, then 31 after five
            // halvings, so the code is 0x80 | 0x50 | 0x0F = 0xDF, sent as 0x8A.
            while (mag > 0x1F && seg < 7) {
                mag >>= 1;
                ++seg;
            }
            uint8_t code = static_cast<uint8_t>(sign | (seg << 4) | (mag & 0x0F));
            out[kAudioHeadSize + i] = code ^ 0x55;
        }
        return out;
    }();
    return frame;
}

// Goes in front of the bytes of one media message. size counts what follows these fields,
// including a frame head the caller appends; done and total are progress and stay 0 for live and
// talk data.
std::vector<uint8_t> dataPrefix(uint16_t type, uint32_t done, uint32_t total, uint32_t size) {
    Writer w;
    w.u16(type).u32(done).u32(total).u32(size);
    return std::move(w.data());
}

void sendEnd(DevsimConnection& conn, int32_t reason) {
    Writer w;
    w.i32(reason);
    conn.send(MsgMediaEnd, w.data());
}

// total is 0 for refusals, live and talk; for a recorded stream it is seconds in playback and
// bytes in a download.
void answerMedia(DevsimConnection& conn, int32_t result, uint32_t total) {
    Writer w;
    w.i32(result).u32(total);
    conn.send(MsgMediaAnswer, w.data());
}

} // namespace

namespace {

// port is read and written: 0 lets the system choose, and the chosen number is stored on success.
// On failure the socket is closed and port keeps its value.
int bindOnce(int& port, int type, uint32_t address) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets a port be bound again while old connections on it are still in TIME_WAIT.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(address);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 64) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

int listenLoopback(int& port, int type, uint32_t address) {
    if (port != 0)
        return bindOnce(port, type, address);
    // A free port is never one of the demo installation's: a simulator of a test must not answer
    // where the shipped data.xml names another device. Those drawn are held until one outside is found.
    std::vector<int> held;
    int fd = -1;
    // Holding the refused sockets open keeps the system from drawing the same port twice. If 37010
    // comes first it is held, and a following 45001 is returned. After 20 draws inside the range
    // the result is -1 and port is unchanged.
    for (int i = 0; i < 20 && fd < 0; ++i) {
        int p = 0;
        const int got = bindOnce(p, type, address);
        if (got < 0)
            break;
        if (p >= kDemoPortFirst && p <= kDemoPortLast) {
            held.push_back(got);
            continue;
        }
        fd = got;
        port = p;
    }
    for (int h : held)
        ::close(h);
    return fd;
}

// The loop's thread owns listenFd. Others end the loop with shutdown and leave the close to it, so
// the descriptor number cannot be reused while accept4 still works on it.
void acceptForever(int listenFd, std::function<void(int fd)> serve) {
    std::thread([listenFd, serve] {
        for (;;) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // These errors leave the listening socket usable. Others, such as the one that
                // follows a shutdown, end the loop.
                if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE)
                    continue;
                ::close(listenFd);
                return;
            }
            std::thread(serve, fd).detach();
        }
    }).detach();
}

// A payload must be exactly two 32-bit values. Another message type or length ends the reading
// just as a closed connection does, and callers take the return as the end of the stream.
void readControls(DevsimConnection& conn, const std::function<void(int32_t control, int32_t value)>& onControl) {
    Message m;
    while (conn.read(m)) {
        Reader c(m.payload);
        int32_t control = c.i32(), value = c.i32();
        if (m.type != MsgMediaControl || !c.atEnd())
            break;
        onControl(control, value);
    }
}

bool DeviceServer::listen(int& port) {
    // A free port of 127.0.0.1 may be taken at the device's address: a few tries with another one.
    const int tries = port == 0 ? 20 : 1;
    for (int i = 0; i < tries; ++i) {
        // port itself is written only after both sockets are bound, so each try with port 0 draws
        // afresh.
        int p = port;
        const int first = listenLoopback(p, SOCK_STREAM);
        if (first < 0)
            return false;
        const int second = listenLoopback(p, SOCK_STREAM, m_device.address());
        if (second < 0) {
            ::close(first);
            continue;
        }
        // Stored only when both sockets listen, so a failed call leaves the previous listeners in
        // place; moveTo relies on this.
        m_listenFds[0] = first;
        m_listenFds[1] = second;
        port = p;
        // The accept and connection threads are detached and keep this, so the server must outlive
        // them.
        for (int fd : m_listenFds)
            acceptForever(fd, [this](int c) { serve(std::make_shared<DevsimConnection>(c)); });
        return true;
    }
    return false;
}

// A failed start has changed nothing and may be repeated. On success the device learns its real
// port and gets a callback through which it can move itself.
bool DeviceServer::start(int port) {
    if (!listen(port))
        return false;
    m_port = port;
    m_device.setPort(port);
    m_device.setMover([this](int p, uint32_t address) { return moveTo(p, address); });
    return true;
}

// The new sockets are opened before the old ones are shut down, so a failed move leaves the device
// reachable where it was. The lock keeps two moves from mixing their descriptors.
bool DeviceServer::moveTo(int port, uint32_t address) {
    std::lock_guard<std::mutex> lock(m_listenLock);
    const uint32_t oldAddress = m_device.address();
    if (port == m_port) {
        // Only the address changes: the listener of 127.0.0.1 stays.
        int p = port;
        const int fd = listenLoopback(p, SOCK_STREAM, address);
        if (fd < 0)
            return false;
        const int old = m_listenFds[1];
        m_listenFds[1] = fd;
        m_device.setAddress(address);
        acceptForever(fd, [this](int c) { serve(std::make_shared<DevsimConnection>(c)); });
        ::shutdown(old, SHUT_RDWR);
        return true;
    }
    // Copied first, because listen overwrites the members. The address is set before the call
    // since listen reads it from the device, and it is put back if the call fails.
    const int old[2] = {m_listenFds[0], m_listenFds[1]};
    m_device.setAddress(address);
    if (!listen(port)) {
        m_device.setAddress(oldAddress);
        return false;
    }
    for (int fd : old)
        ::shutdown(fd, SHUT_RDWR); // ends the old accept loops, which close them
    m_port = port;
    m_device.setPort(port);
    return true;
}

// The connection stays registered with the device from here until its handler has returned. Only
// the first message has the 15000 limit; a message of another type than login or open media just
// ends the connection.
void DeviceServer::serve(std::shared_ptr<DevsimConnection> conn) {
    m_device.addConnection(conn);
    Message m;
    if (conn->read(m, 15000)) {
        Reader r(m.payload);
        // Counted before silence or holding is looked at, so unanswered attempts count too.
        if (m.type == MsgLogin)
            ++m_device.loginAttempts;
        if (m_device.silent || (m.type == MsgLogin && m_device.holdLogins)) {
            // A silent device takes bytes and answers nothing; a held login waits for an answer that
            // never comes, until the client gives up.
            while (conn->read(m)) {
            }
        } else if (m.type == MsgLogin) {
            serveLogin(conn, r);
        } else if (m.type == MsgOpenMedia) {
            serveMedia(conn, r);
        }
    }
    conn->shutdown();
    m_device.removeConnection(conn);
}

// A malformed login gets no answer. After a good one, requests are handled one at a time in the
// order they arrive, until the connection ends, a logout is answered or a scripted cut is due.
void DeviceServer::serveLogin(const std::shared_ptr<DevsimConnection>& conn, Reader& r) {
    std::string user = r.str(), password = r.str();
    if (!r.atEnd())
        return;
    uint64_t token = 0;
    int32_t result = m_device.login(user, password, conn, token);
    Writer w;
    // The token field is present in a refusal as well; the description follows only on success.
    w.i32(result).u64(token);
    if (result == ResultOk)
        m_device.description().write(w);
    conn->send(MsgLoginAnswer, w.data());
    if (result != ResultOk)
        return;
    // Takes one cut from the counter without letting it fall below zero, even when logins race. A
    // failed exchange reloads cut. With 2 cuts set and three logins at once, two are cut and the
    // third sees 0.
    int cut = m_device.cutLogins.load();
    while (cut > 0 && !m_device.cutLogins.compare_exchange_weak(cut, cut - 1)) {
    }
    if (cut > 0) { // scripted: the connection breaks right after the answer
        m_device.logout(token);
        return;
    }
    // The exchange hands the script to one session only. With 3, two requests are handled and the
    // third breaks the connection before it is handled.
    const int cutAt = m_device.cutAtRequest.exchange(0);
    int requests = 0;
    Message m;
    while (conn->read(m)) {
        Reader q(m.payload);
        // The id is returned with the answer so that the client can match the two. What is left in
        // q after the operation are its arguments, which handle reads.
        uint32_t id = q.u32();
        Op op = static_cast<Op>(q.u16());
        if (m.type != MsgRequest || !q.ok())
            break;
        if (cutAt > 0 && ++requests == cutAt) { // scripted: the connection breaks at this request
            ++m_device.requestCuts;
            break;
        }
        std::vector<uint8_t> data;
        int32_t answer = m_device.handle(token, op, q, data);
        // The request has taken effect by now; only its answer is withheld.
        if (m_device.silent)
            continue;
        Writer a;
        a.u32(id).i32(answer).bytes(data.data(), data.size());
        if (!conn->send(MsgAnswer, a.data()) || op == OpLogout)
            break;
    }
    m_device.logout(token);
}

// The token is checked before the kind, so a stale one gives ResultBadToken even for an unknown
// kind. The fields left in r belong to the kind and are read by its handler.
void DeviceServer::serveMedia(const std::shared_ptr<DevsimConnection>& conn, Reader& r) {
    uint64_t token = r.u64();
    uint16_t kind = r.u16();
    if (!r.ok() || !m_device.validToken(token)) {
        answerMedia(*conn, ResultBadToken, 0);
        return;
    }
    switch (kind) {
    case MediaLive:
        serveLive(conn, r);
        break;
    case MediaPlayback:
    case MediaDownload:
        serveRecorded(conn, r, kind == MediaDownload);
        break;
    case MediaTalk:
        if (r.atEnd())
            serveTalk(conn);
        else
            answerMedia(*conn, ResultBadArgument, 0);
        break;
    default:
        answerMedia(*conn, ResultUnsupported, 0);
    }
}

// The shape's callback fills a queue, the reader thread handles controls, and this thread sends.
// Sending happens outside the queue's lock, so a slow socket never holds up the callback.
void DeviceServer::serveLive(const std::shared_ptr<DevsimConnection>& conn, Reader& r) {
    int channel = r.i32(), sub = r.i32();
    if (!r.atEnd() || channel < 0 || channel >= m_device.channelCount()) {
        answerMedia(*conn, ResultBadArgument, 0);
        return;
    }
    // Listed before the answer, so a test reading the open streams right after the open sees it.
    const int listed = m_device.mediaOpened({channel, sub != 0, false, 0, false});
    answerMedia(*conn, ResultOk, 0);
    struct Queue {
        std::mutex mutex;
        std::condition_variable cond;
        std::deque<std::pair<FrameBuffer, bool>> frames;
        // waitKey starts true because a decoder can only begin at a key frame. Audio is off until
        // the client asks for it.
        bool waitKey = true, closed = false, audio = false;
    };
    auto queue = std::make_shared<Queue>();
    StreamShape* shape = sub ? m_device.shapes().sub : m_device.shapes().main;
    // With 60 frames waiting, the next one empties the queue. If it is a key frame it is queued at
    // once; otherwise frames are dropped until a key frame comes, since predicted frames are
    // useless after a gap.
    int id = shape->subscribe(m_device.streamLabel(channel, sub != 0), [queue](const FrameBuffer& f, bool key) {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (queue->frames.size() >= kLiveQueueLimit) { // a slow receiver skips to the next key frame
            queue->frames.clear();
            queue->waitKey = true;
        }
        if (queue->waitKey && !key)
            return;
        queue->waitKey = false;
        queue->frames.emplace_back(f, key);
        queue->cond.notify_one();
    });
    std::thread reader([conn, queue] {
        readControls(*conn, [&](int32_t control, int32_t value) {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (control == 10)
                queue->audio = value != 0;
        });
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->closed = true;
        queue->cond.notify_one();
    });
    for (;;) {
        std::pair<FrameBuffer, bool> frame;
        bool audio;
        {
            std::unique_lock<std::mutex> lock(queue->mutex);
            queue->cond.wait(lock, [&] { return queue->closed || !queue->frames.empty(); });
            // Closing wins over waiting frames: what is still queued is not sent.
            if (queue->closed)
                break;
            frame = std::move(queue->frames.front());
            queue->frames.pop_front();
            audio = queue->audio;
        }
        // Frames are still taken from the queue during silence, so the stream resumes with current
        // pictures.
        if (m_device.silent)
            continue;
        const std::vector<uint8_t>* bytes = frame.first.get();
        std::vector<uint8_t> blank;
        if (m_device.blankLive) {
            // The frame's head stays as it was; what follows it decodes to nothing.
            blank.assign(bytes->size(), 0);
            // The head's length depends on the frame's fourth byte; the minimum keeps the copy
            // inside a frame shorter than its head.
            const size_t head = std::min(bytes->size(), bytes->size() > 3 && (*bytes)[3] == 0xFD ? kKeyHeadSize
                                                                                                 : kFrameHeadSize);
            std::copy(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(head), blank.begin());
            bytes = &blank;
        }
        uint32_t size = static_cast<uint32_t>(bytes->size());
        if (!conn->send(MsgMediaData, dataPrefix(DataVideo, 0, 0, size), bytes->data(), size))
            break;
        const std::vector<uint8_t>& tone = toneFrame();
        if (audio && !conn->send(MsgMediaData, dataPrefix(DataAudio, 0, 0, static_cast<uint32_t>(tone.size())),
                                 tone.data(), tone.size()))
            break;
    }
    // The order matters: no new frames first, then the shutdown wakes the reader from its read,
    // and only then can the join return.
    shape->unsubscribe(id);
    conn->shutdown();
    reader.join();
    m_device.mediaClosed(listed);
}

// Playback is paced by the clock and obeys controls; a download runs straight through the recorded
// seconds and reacts only to the connection's end.
void DeviceServer::serveRecorded(const std::shared_ptr<DevsimConnection>& conn, Reader& r, bool download) {
    int channel = r.i32();
    uint32_t start = r.u32(), end = r.u32();
    RecordingStore& store = *m_device.shapes().recordings;
    if (!r.atEnd() || channel < 0 || channel >= m_device.channelCount() || start >= end) {
        answerMedia(*conn, ResultBadArgument, 0);
        return;
    }
    if (!store.ready()) {
        answerMedia(*conn, ResultFailed, 0);
        return;
    }
    auto spans = store.spans(start, end, m_device.now());
    if (spans.empty()) {
        answerMedia(*conn, ResultFailed, 0);
        return;
    }
    // In playback the total is the length of the asked period, gaps included: 1000 to 1060 gives
    // 60. A download counts the bytes of the recorded spans, capped at the largest signed 32-bit
    // value.
    uint32_t total = end - start;
    if (download) {
        uint64_t bytes = 0;
        for (auto& s : spans)
            bytes += store.bytesOf(s.first, s.second);
        total = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x7FFFFFFF));
    }
    // Downloads are not listed as open streams; -1 also switches off their playback log and state
    // changes.
    const int listed = download ? -1 : m_device.mediaOpened({channel, false, true, 0, false});
    if (listed >= 0)
        m_device.logPlayback("open:" + std::to_string(channel) + ":" + std::to_string(start) + "-" +
                             std::to_string(end));
    answerMedia(*conn, ResultOk, total);

    struct Control {
        std::mutex mutex;
        std::condition_variable cond;
        bool paused = false, closed = false;
        double speed = 1.0;
        // A pending seek as an absolute second; -1 means none.
        int64_t seekTo = -1;
    };
    auto ctl = std::make_shared<Control>();
    // A seek value above 1000 and below a time is a byte offset into the period's recording, as the
    // size its catalogue entry gave: the second holding that byte.
    auto secondOfByte = [&store, spans, end](int64_t offset) {
        int64_t bytes = 0;
        for (const auto& s : spans)
            for (uint32_t second = s.first; second < s.second; ++second) {
                bytes += store.bytesOf(second, second + 1);
                if (bytes > offset)
                    return int64_t(second);
            }
        return int64_t(end) - 1;
    };
    std::thread reader([this, conn, ctl, start, end, listed, secondOfByte] {
        readControls(*conn, [&](int32_t control, int32_t value) {
            if (listed >= 0)
                m_device.logPlayback(std::to_string(control) + ":" + std::to_string(value));
            std::lock_guard<std::mutex> lock(ctl->mutex);
            // The listed speed is a power of two: 4 times is 2, a quarter is -2. Pause and resume
            // keep the current one. This runs before the switch, so ctl still holds the state
            // before this control.
            if (listed >= 0 && control >= 0 && control <= 4 && control != 2) {
                const int speed = control == 3   ? std::clamp(value, 0, 3)
                                  : control == 4 ? -std::clamp(value, 0, 3)
                                                 : static_cast<int>(std::lround(std::log2(ctl->speed)));
                m_device.mediaChanged(listed, speed, control == 0 || (ctl->paused && control != 1));
            }
            switch (control) {
            case 0:
                ctl->paused = true;
                break;
            case 1:
                ctl->paused = false;
                break;
            case 2:
                // Large values are times, held inside the period. Values up to 1000 are
                // thousandths of it: 500 in a period of 60 seconds means 30 seconds in. 1000 gives
                // end itself, which lies past the last span and finishes the playback.
                if (value >= 100000000)
                    ctl->seekTo = std::clamp<int64_t>(value, start, end - 1);
                else if (value > 1000)
                    ctl->seekTo = secondOfByte(value);
                else
                    ctl->seekTo = start + static_cast<int64_t>(end - start) * std::clamp(value, 0, 1000) / 1000;
                break;
            case 3:
                // Value 3 plays at 8 times the speed; in control 4, value 2 plays at a quarter.
                ctl->speed = std::ldexp(1.0, std::clamp(value, 0, 3));
                break;
            case 4:
                ctl->speed = std::ldexp(1.0, -std::clamp(value, 0, 3));
                break;
            default:
                break;
            }
            ctl->cond.notify_all();
        });
        std::lock_guard<std::mutex> lock(ctl->mutex);
        ctl->closed = true;
        ctl->cond.notify_all();
    });

    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    uint32_t doneBytes = 0;
    bool finished = true;
    size_t span = 0;
    uint32_t second = spans[0].first;
    int fps = store.fps();
    std::vector<uint8_t> head(kKeyHeadSize);
    // Each pass sends one second, beginning with its key frame.
    while (span < spans.size()) {
        for (int f = 0; f < fps; ++f) {
            if (!download) {
                std::unique_lock<std::mutex> lock(ctl->mutex);
                // A seek also wakes a paused playback, which then sends one frame of the new
                // position and waits again.
                ctl->cond.wait(lock, [&] { return ctl->closed || !ctl->paused || ctl->seekTo >= 0; });
                if (!ctl->closed && ctl->seekTo < 0)
                    ctl->cond.wait_until(lock, next, [&] { return ctl->closed || ctl->seekTo >= 0; });
                if (ctl->closed) {
                    finished = false;
                    break;
                }
                if (ctl->seekTo >= 0) {
                    uint32_t target = static_cast<uint32_t>(ctl->seekTo);
                    ctl->seekTo = -1;
                    span = 0;
                    // Finds the first span that ends after the target. With spans 100 to 110 and
                    // 150 to 160, a seek to 120 lands in the gap and continues at 150.
                    while (span < spans.size() && spans[span].second <= target)
                        ++span;
                    if (span == spans.size())
                        break;
                    second = std::max(target, spans[span].first);
                    f = 0;
                    next = clock::now();
                }
                // At 25 frames a second and double speed the step is 20000 microseconds. After a
                // long pause or a stalled send the schedule restarts from now, so the missed time
                // is not made up in a burst.
                next += std::chrono::microseconds(static_cast<int64_t>(1e6 / fps / ctl->speed));
                if (next < clock::now() - std::chrono::seconds(1))
                    next = clock::now();
            } else {
                std::unique_lock<std::mutex> lock(ctl->mutex);
                if (m_device.pacedDownloads) {
                    next += std::chrono::microseconds(static_cast<int64_t>(1e6 / fps));
                    ctl->cond.wait_until(lock, next, [&] { return ctl->closed; });
                }
                if (ctl->closed) {
                    finished = false;
                    break;
                }
            }
            const std::vector<uint8_t>& data = store.frame(second, f);
            uint32_t size = static_cast<uint32_t>(data.size());
            size_t headSize = f == 0 ? kKeyHeadSize : kFrameHeadSize;
            if (f == 0)
                writeKeyHead(head.data(), store.width(), store.height(), fps, static_cast<time_t>(second), size);
            else
                writeFrameHead(head.data(), size);
            doneBytes += static_cast<uint32_t>(headSize + size);
            uint32_t done = download ? doneBytes : second - start;
            // The frame head travels behind the prefix, so the frame data goes out straight from
            // the store without a copy here.
            std::vector<uint8_t> prefix = dataPrefix(DataVideo, done, total, static_cast<uint32_t>(headSize + size));
            prefix.insert(prefix.end(), head.begin(), head.begin() + static_cast<std::ptrdiff_t>(headSize));
            if (m_device.silent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                --f;
                continue;
            }
            if (!conn->send(MsgMediaData, prefix, data.data(), size)) {
                finished = false;
                break;
            }
        }
        // A seek past the last span arrives here with finished still true, so the client gets a
        // normal end message.
        if (!finished || span >= spans.size())
            break;
        // Span ends are exclusive; after the last second of one span the next span's first second
        // follows.
        if (++second >= spans[span].second) {
            if (++span < spans.size())
                second = spans[span].first;
        }
    }
    // A hostile device sends more than it listed: the last second's frames again, past the total.
    const uint32_t last = spans.back().second - 1;
    // Whole frames are sent until the count is used up: 5000 extra bytes with frames of 2000 make
    // three frames.
    for (int64_t extra = m_device.extraBytes.load(); finished && extra > 0;) {
        for (int f = 0; f < fps && extra > 0; ++f) {
            {
                std::lock_guard<std::mutex> lock(ctl->mutex);
                if (ctl->closed) {
                    finished = false;
                    break;
                }
            }
            const std::vector<uint8_t>& data = store.frame(last, f);
            const uint32_t size = static_cast<uint32_t>(data.size());
            const size_t headSize = f == 0 ? kKeyHeadSize : kFrameHeadSize;
            if (f == 0)
                writeKeyHead(head.data(), store.width(), store.height(), fps, static_cast<time_t>(last), size);
            else
                writeFrameHead(head.data(), size);
            doneBytes += static_cast<uint32_t>(headSize + size);
            extra -= static_cast<int64_t>(headSize + size);
            std::vector<uint8_t> prefix = dataPrefix(DataVideo, download ? doneBytes : end - start, total,
                                                     static_cast<uint32_t>(headSize + size));
            prefix.insert(prefix.end(), head.begin(), head.begin() + static_cast<std::ptrdiff_t>(headSize));
            if (!conn->send(MsgMediaData, prefix, data.data(), size)) {
                finished = false;
                break;
            }
        }
    }
    // Sent only after a full run; a closed or failed connection gets no end message.
    if (finished)
        sendEnd(*conn, 0);
    // The receiver closes; wait for that so the end message is not cut off.
    reader.join();
    if (listed >= 0)
        m_device.mediaClosed(listed);
}

// Each block of talk audio is recorded by the device and then echoed to the client as audio data.
void DeviceServer::serveTalk(const std::shared_ptr<DevsimConnection>& conn) {
    const int listed = m_device.mediaOpened({0, false, false, 0, false, true});
    answerMedia(*conn, ResultOk, 0);
    Message m;
    for (;;) {
        // A deaf device leaves the client's bytes unread until it hears again or the connection ends.
        bool ended = false;
        while (m_device.deafTalks && !ended) {
            // Waits up to 20 ms for a hang-up without reading, so the client's bytes stay in the
            // socket.
            pollfd p{conn->fd(), POLLRDHUP, 0};
            ended = ::poll(&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
        }
        if (ended || !conn->read(m))
            break;
        Reader r(m.payload);
        uint32_t size = r.u32();
        // The payload is a length and exactly that many bytes, so 324 bytes must announce 320.
        // r.ok() is tested before the subtraction, which needs at least four bytes.
        if (m.type != MsgTalkData || !r.ok() || size != m.payload.size() - 4)
            break;
        m_device.talkReceived(m.payload.data() + 4, size);
        if (m_device.silent)
            continue;
        if (!conn->send(MsgMediaData, dataPrefix(DataAudio, 0, 0, size), m.payload.data() + 4, size))
            break;
    }
    m_device.mediaClosed(listed);
}

} // namespace devsim
