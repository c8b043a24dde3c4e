/*
 * Relays TCP connections from local listening ports to target ports on the same machine and,
 * depending on the mode, splits, corrupts, cuts, stalls, slows or adds garbage to the traffic. One
 * thread does the forwarding in a poll loop: it accepts a client, connects to the target, reads
 * each side into a pending buffer and sends that buffer to the other side. Bytes are altered on
 * their way into the buffer, while pacing and splitting are decided when reading and sending.
 * start opens every listener before the thread begins, and stop joins the thread before it touches
 * the listeners itself.
 */
#include "FaultProxy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kHeadSize = 8;             // the simulator's message head: "VD", u16 type, u32 length
// This bounds memory: a sender that is no longer read fills its socket buffers and has to wait.
// One read, plus any garbage, can still take a buffer past the limit.
constexpr size_t kPendingLimit = 256 << 10; // no more is read from a side while this much waits for the other
constexpr size_t kReadSize = 16 << 10;
constexpr int kPiecesPerTurn = 64; // split mode: pieces sent per connection and way before the next poll
constexpr int kMaxPiece = 16;

// The steady clock keeps deadlines and stalls unaffected by changes of the system time.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Without this the kernel could merge the small pieces of split mode into larger segments again.
void NoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

// One accepted connection and its connection to the target. Index 0 of the per-way members is the way
// towards the client (the device's bytes), index 1 the way towards the device.
struct FaultProxy::Link {
    int fd[2] = {-1, -1}; // the client's socket, the device's socket
    bool connecting = true;
    bool ended[2] = {false, false}; // the client, the device closed its sending side
    // Bytes already altered for the mode and waiting to be sent; the index is also that of the
    // destination socket in fd.
    std::vector<uint8_t> pending[2];
    // How much of pending has gone out; always at most its size, and back to 0 when the buffer is
    // emptied.
    size_t sent[2] = {0, 0};
    // Bytes left up to and including the next one to corrupt, so 1 means the very next byte. The
    // count carries over from one read to the next.
    uint64_t untilFlip[2] = {0, 0};
    int64_t cutAt = 0; // cut mode: when the connection is closed (0: not drawn yet)
    // Stall mode alternates between the two: nothing moves before stallUntil, then bytes flow
    // until flowUntil. A flowUntil of 0 means no turn is drawn yet.
    int64_t stallUntil = 0, flowUntil = 0;
    // The framing of the device's bytes, for the garbage after a whole message.
    uint8_t head[kHeadSize] = {};
    // Stays at kHeadSize while the body passes and returns to 0 at the end of the message, so a
    // head may arrive in several reads.
    size_t headHave = 0;
    uint64_t bodyLeft = 0;
    // Once false it stays false for the life of the connection, as there is no way to find the
    // next head again.
    bool framed = true;
    // Limits the garbage to one burst per connection until the mode changes.
    bool garbageDone = false;

    // Consumes the device's bytes up to the end of the message they are in; sets ended when one ends.
    size_t frame(const uint8_t* data, size_t size, bool* messageEnded) {
        size_t used = 0;
        if (headHave < kHeadSize) {
            used = std::min(kHeadSize - headHave, size);
            std::copy(data, data + used, head + headHave);
            headHave += used;
            if (headHave < kHeadSize)
                return used;
            // Without the expected mark the length cannot be relied on. The head bytes taken so
            // far are still reported as used, so the caller passes them on.
            if (head[0] != 'V' || head[1] != 'D') {
                framed = false;
                return used;
            }
            // The length is little-endian and counts the body only: bytes 4 to 7 of 04 01 00 00
            // give 4 + 256 = 260.
            bodyLeft = uint64_t(head[4]) | uint64_t(head[5]) << 8 | uint64_t(head[6]) << 16 | uint64_t(head[7]) << 24;
        }
        const size_t body = size_t(std::min<uint64_t>(bodyLeft, size - used));
        bodyLeft -= body;
        used += body;
        // A message with length 0 ends here right after its head.
        if (bodyLeft == 0) {
            headHave = 0;
            *messageEnded = true;
        }
        return used;
    }
};

const char* FaultProxy::modeName(Mode mode) {
    // Indexed by the numeric value of the mode, so the order must follow the enum.
    static const char* const names[] = {"clean", "split", "corrupt", "cut", "stall", "garbage", "slow"};
    return names[int(mode)];
}

FaultProxy::FaultProxy(std::vector<int> targetPorts) : FaultProxy(std::move(targetPorts), Settings()) {}

// All random choices come from this one seeded generator, so the seed fixes the sequence of draws,
// though timing decides which connection gets which.
FaultProxy::FaultProxy(std::vector<int> targetPorts, Settings settings)
    : m_settings(settings), m_random(settings.seed) {
    for (int target : targetPorts)
        m_routes.push_back(Route{target, 0, -1});
}

FaultProxy::~FaultProxy() {
    stop();
}

bool FaultProxy::start(std::string* error) {
    for (Route& route : m_routes) {
        route.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free port; getsockname below reads back which one it
        // was.
        sockaddr_in any = FaultProxy::loopback(0);
        socklen_t length = sizeof any;
        if (route.fd < 0 || bind(route.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
            listen(route.fd, 64) != 0 || getsockname(route.fd, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
            if (error)
                *error = "the proxy cannot listen on 127.0.0.1: errno " + std::to_string(errno);
            // Closes the listeners that were already opened. The error text is built first because
            // closing may change errno.
            stop();
            return false;
        }
        route.port = ntohs(any.sin_port);
    }
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

// Can be called repeatedly, and also after a start that failed before there was a thread. The join
// may wait for the current poll to time out.
void FaultProxy::stop() {
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    for (Route& route : m_routes)
        if (route.fd >= 0) {
            ::close(route.fd);
            route.fd = -1;
        }
}

int FaultProxy::listenPort(int targetPort) const {
    for (const Route& route : m_routes)
        if (route.target == targetPort)
            return route.port;
    // No route leads to this target.
    return 0;
}

FaultProxy::Counts FaultProxy::counts() const {
    Counts c;
    c.accepted = m_accepted;
    c.cut = m_cut;
    c.flipped = m_flipped;
    c.garbage = m_garbage;
    c.forwarded = m_forwarded;
    c.open = m_open;
    return c;
}

// Both ends are included. The distribution requires from <= to, so with a reversed range such as
// 500 to 200 the result is 500.
int FaultProxy::draw(int from, int to) {
    return std::uniform_int_distribution<int>(from, std::max(from, to))(m_random);
}

void FaultProxy::run() {
    // The proxy ends by itself after this time even if stop is never called.
    const int64_t deadline = NowMs() + m_settings.lifetimeMs;
    Mode mode = Mode::Clean;
    int64_t refilled = NowMs();
    size_t turn = 0;
    std::vector<pollfd> fds;
    while (m_running) {
        const int64_t now = NowMs();
        if (now >= deadline)
            break;
        // The mode is copied once per turn, so polling and serving within a turn agree on it.
        if (m_mode != mode) {
            mode = m_mode;
            enterMode();
        }
        const double rate = m_settings.slowBytesPerSecond;
        // Each way has one byte allowance shared by all connections, capped at a fifth of a
        // second's worth. At 10000 bytes per second, 10 ms add 100 bytes and the cap is 2000.
        for (double& tokens : m_tokens)
            tokens = std::min(rate / 5, tokens + rate * double(now - refilled) / 1000);
        refilled = now;

        fds.clear();
        for (const Route& route : m_routes)
            fds.push_back(pollfd{route.fd, POLLIN, 0});
        bool splitting = false;
        for (auto& link : m_links) {
            short events[2] = {0, 0};
            if (link->connecting)
                events[1] = POLLOUT;
            else if (!stalled(*link, mode, now))
                for (int way = 0; way < 2; ++way) {
                    // While the target is still connecting, the client is not read at all; its
                    // bytes wait in the kernel.
                    const int from = 1 - way; // the side whose bytes go this way
                    if (!link->ended[from] && link->pending[way].size() < kPendingLimit &&
                        (mode != Mode::Slow || m_tokens[way] >= 1))
                        events[from] |= POLLIN;
                    if (link->sent[way] < link->pending[way].size()) {
                        events[way] |= POLLOUT;
                        splitting = splitting || mode == Mode::Split;
                    }
                }
            fds.push_back(pollfd{link->fd[0], events[0], 0});
            fds.push_back(pollfd{link->fd[1], events[1], 0});
        }
        // Split mode comes back quickly to send its next pieces. Cuts, stalls and the slow
        // allowance depend on the clock, so those modes wake more often than clean or corrupt.
        const int timeout = splitting ? 1 : mode == Mode::Clean || mode == Mode::Corrupt ? 50 : 10;
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;

        const size_t routes = m_routes.size();
        const size_t links = m_links.size();
        for (size_t i = 0; i < links; ++i) {
            // Turns start at another connection each time, so that a slow link is shared.
            const size_t index = (i + turn) % links;
            // The poll list holds the routes first, then two entries per connection: with 2
            // routes, connection 1 is at 4 and 5. Connections must therefore be neither removed
            // nor accepted until all have been served.
            const pollfd* f = &fds[routes + 2 * index];
            serve(*m_links[index], f[0].revents, f[1].revents, mode, NowMs());
        }
        ++turn;
        m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](const auto& l) { return l->fd[0] < 0; }),
                      m_links.end());
        for (size_t r = 0; r < routes; ++r)
            if (fds[r].revents & POLLIN)
                accept(m_routes[r]);
        m_open = int(m_links.size());
    }
    // Nobody can connect any more and the proxy says it ended before its connections close.
    m_running = false;
    for (Route& route : m_routes)
        if (route.fd >= 0) {
            ::close(route.fd);
            route.fd = -1;
        }
    for (auto& link : m_links)
        close(*link, false);
    m_links.clear();
    m_open = 0;
}

void FaultProxy::accept(const Route& route) {
    // The listener does not block, so this takes every waiting client and ends when accept4 has
    // none left.
    for (;;) {
        const int client = accept4(route.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        ++m_accepted;
        const int device = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in to = FaultProxy::loopback(route.target);
        if (device < 0 ||
            (connect(device, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
            // The device does not listen: the client sees its connection closed.
            if (device >= 0)
                ::close(device);
            ::close(client);
            continue;
        }
        NoDelay(client);
        NoDelay(device);
        auto link = std::make_unique<Link>();
        link->fd[0] = client;
        link->fd[1] = device;
        // Drawing from 1 to twice the setting makes the average distance between flips about
        // corruptEvery bytes.
        for (uint64_t& until : link->untilFlip)
            until = uint64_t(draw(1, 2 * m_settings.corruptEvery));
        m_links.push_back(std::move(link));
    }
}

void FaultProxy::enterMode() {
    for (auto& link : m_links) {
        link->cutAt = 0;
        link->stallUntil = link->flowUntil = 0;
        link->garbageDone = false;
    }
    // The allowance also fills up in other modes; emptying it makes slow mode start without a
    // saved burst.
    std::fill(std::begin(m_tokens), std::end(m_tokens), 0.0);
}

bool FaultProxy::stalled(Link& link, Mode mode, int64_t now) {
    if (mode != Mode::Stall)
        return false;
    if (link.flowUntil == 0) // connections start their turns at different times
        link.flowUntil = now + draw(0, m_settings.flowMaxMs);
    // Example: at 1300 both times have passed, and draws of 500 and 400 give a stall until 1800
    // and a flow until 2200. The next call after that draws a new pair.
    if (now >= link.flowUntil && now >= link.stallUntil) {
        link.stallUntil = now + draw(m_settings.stallMinMs, m_settings.stallMaxMs);
        link.flowUntil = link.stallUntil + draw(m_settings.flowMaxMs / 4, m_settings.flowMaxMs);
    }
    return now < link.stallUntil;
}

void FaultProxy::serve(Link& link, short clientEvents, short deviceEvents, Mode mode, int64_t now) {
    const short events[2] = {clientEvents, deviceEvents};
    if (link.connecting) {
        if (!(deviceEvents & (POLLOUT | POLLERR | POLLHUP)))
            return;
        int error = 0;
        socklen_t length = sizeof error;
        // A writable socket only says that the connection attempt is over; SO_ERROR tells whether
        // it succeeded.
        if (getsockopt(link.fd[1], SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close(link, false);
            return;
        }
        link.connecting = false;
        return;
    }
    if (mode == Mode::Cut) {
        if (link.cutAt == 0)
            link.cutAt = now + draw(m_settings.cutMinMs, m_settings.cutMaxMs);
        if (now >= link.cutAt) {
            ++m_cut;
            // Half of the cuts, on average, are resets and the others ordinary closes.
            close(link, draw(0, 1) == 1);
            return;
        }
    }
    if (stalled(link, mode, now))
        return;
    uint8_t buffer[kReadSize];
    for (int side = 0; side < 2; ++side) {
        const int way = 1 - side; // where this side's bytes go
        if (!(events[side] & (POLLIN | POLLHUP | POLLERR)) || link.ended[side])
            continue;
        size_t want = sizeof buffer;
        if (mode == Mode::Slow)
            want = std::min(want, size_t(m_tokens[way]));
        // An earlier connection may have used up the allowance in this turn. A recv of 0 bytes
        // would return 0 and look like the end of the stream.
        if (want == 0)
            continue;
        const ssize_t got = recv(link.fd[side], buffer, want, 0);
        if (got > 0) {
            if (mode == Mode::Slow)
                m_tokens[way] -= double(got);
            pass(link, way == 0, buffer, size_t(got), mode);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            link.ended[side] = true;
        }
    }
    for (int way = 0; way < 2; ++way)
        if ((events[way] & POLLOUT) && !flush(link, way == 0, mode)) {
            close(link, false);
            return;
        }
    // A side that ended its sending ends the connection once what it sent has been passed on.
    for (int side = 0; side < 2; ++side)
        if (link.ended[side] && link.sent[1 - side] >= link.pending[1 - side].size()) {
            close(link, false);
            return;
        }
}

// Messages are followed in every mode, so that garbage mode can start in the middle of one and
// still find its end.
void FaultProxy::pass(Link& link, bool down, const uint8_t* data, size_t size, Mode mode) {
    std::vector<uint8_t>& out = link.pending[down ? 0 : 1];
    const size_t start = out.size();
    const auto garbage = [&] {
        if (mode != Mode::Garbage || link.garbageDone)
            return;
        for (int i = 0; i < m_settings.garbageBytes; ++i)
            out.push_back(uint8_t(m_random()));
        m_garbage += uint64_t(m_settings.garbageBytes);
        link.garbageDone = true;
    };
    size_t used = 0;
    // The device's bytes are followed message by message; the garbage goes after a whole message, or
    // after the bytes read when they do not read as messages (after a corruption).
    while (down && link.framed && used < size) {
        bool ended = false;
        const size_t step = link.frame(data + used, size - used, &ended);
        out.insert(out.end(), data + used, data + used + step);
        used += step;
        if (ended)
            garbage();
    }
    out.insert(out.end(), data + used, data + size);
    if (down && !link.framed)
        garbage();
    // Only the bytes added by this call are altered. It comes after the framing, which therefore
    // sees the device's bytes as they arrived.
    if (mode == Mode::Corrupt)
        corrupt(link, down, out.data() + start, out.size() - start);
}

void FaultProxy::corrupt(Link& link, bool down, uint8_t* data, size_t size) {
    uint64_t& until = link.untilFlip[down ? 0 : 1];
    size_t at = 0;
    while (size - at >= until) {
        at += size_t(until);
        // XOR with a nonzero value guarantees that the byte changes.
        data[at - 1] ^= uint8_t(draw(1, 255));
        ++m_flipped;
        until = uint64_t(draw(1, 2 * m_settings.corruptEvery));
    }
    // Example: 10 bytes with until 3 flip index 2; a draw of 5 flips index 7; a draw of 4 exceeds
    // the 2 bytes left, so 2 remain for the next call.
    until -= size - at;
}

bool FaultProxy::flush(Link& link, bool down, Mode mode) {
    const int way = down ? 0 : 1;
    std::vector<uint8_t>& out = link.pending[way];
    size_t& sent = link.sent[way];
    // In split mode one call sends at most 64 pieces of up to 16 bytes, 1024 bytes in all; other
    // modes send until the socket takes no more.
    for (int piece = 0; sent < out.size() && (mode != Mode::Split || piece < kPiecesPerTurn); ++piece) {
        size_t size = out.size() - sent;
        if (mode == Mode::Split)
            size = std::min(size, size_t(draw(1, kMaxPiece)));
        const ssize_t n = send(link.fd[way], out.data() + sent, size, MSG_NOSIGNAL);
        // A full socket buffer is no failure, as the rest stays pending; any other error makes
        // serve close the connection.
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        sent += size_t(n);
        m_forwarded += uint64_t(n);
        if (size_t(n) < size)
            break;
    }
    // The buffer is emptied only when everything is sent, so until then its size, which run
    // compares with the limit, includes bytes already gone.
    if (sent == out.size()) {
        out.clear();
        sent = 0;
    }
    return true;
}

void FaultProxy::close(Link& link, bool reset) {
    for (int& fd : link.fd) {
        if (fd < 0)
            continue;
        if (reset) {
            // Lingering for 0 seconds makes close drop unsent data and send a reset instead of an
            // orderly end.
            const linger now{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        ::close(fd);
        // The -1 marks the connection for removal in run, which erases it after the serving loop.
        fd = -1;
    }
}

sockaddr_in FaultProxy::loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
