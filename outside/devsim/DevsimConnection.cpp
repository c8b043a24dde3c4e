/*
 * Moves framed messages over one TCP socket: senders build a Frame and write it in one gathering
 * call, while the reader feeds received bytes to m_parser and takes whole messages out. A sender
 * holds the turn from takeSendTurn() to giveSendTurn(), so frames from several threads do not
 * interleave. The reading side takes no lock, so read() and receive() belong to one thread. A bad
 * frame shuts the socket down, because message boundaries cannot be found again after it.
 */
#include "DevsimConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace devsim {

DevsimConnection::DevsimConnection(int fd) : m_fd(fd) {
    int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

DevsimConnection::~DevsimConnection() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<DevsimConnection> DevsimConnection::connectTo(const std::string& host, int port, int timeoutMs) {
    if (port <= 0 || port > 65535)
        return nullptr;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.empty() ? "127.0.0.1" : host.c_str(), &addr.sin_addr) != 1)
        return nullptr;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The socket starts non-blocking so that poll() can bound the connect. Becoming writable only
    // means the attempt has ended, so SO_ERROR tells whether it succeeded. A timeoutMs of 0 or
    // less becomes 5000.
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        r = ::poll(&p, 1, timeoutMs > 0 ? timeoutMs : 5000);
        int err = 0;
        socklen_t len = sizeof err;
        if (r == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            r = 0;
        else
            r = -1;
    }
    if (r != 0) {
        ::close(fd);
        return nullptr;
    }
    // Back to blocking mode: read() without a limit and sends without a deadline rely on the calls
    // to wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<DevsimConnection>(fd);
}

// Sends the vectors whole; with a deadline, waits for room in the socket only until then
// (*timedOut set when it passed).
static bool sendAll(int fd, iovec* iov, int count, const std::chrono::steady_clock::time_point* deadline = nullptr,
                    bool* timedOut = nullptr) {
    while (count > 0) {
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(count);
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                pollfd p{fd, POLLOUT, 0};
                // Less than a whole millisecond left counts as 0 and ends the send as timed out. A
                // poll() broken by a signal goes round again with the time recomputed.
                const int r = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
                if (r == 0) {
                    *timedOut = true;
                    return false;
                }
                if (r < 0 && errno != EINTR)
                    return false;
                continue;
            }
            return false;
        }
        // A short write can end inside a piece. With pieces of 10, 20 and 300 bytes and n = 50,
        // the first two are skipped, left is 20, and the third continues 20 bytes in with 280 to
        // go. The caller's iov array is changed by this.
        size_t left = static_cast<size_t>(n);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

bool DevsimConnection::send(uint16_t type, const std::vector<uint8_t>& payload) {
    return send(type, payload, nullptr, 0);
}

namespace {

// One message's head, prefix and body as the pieces of a single write.
struct Frame {
    // iov[0] points at this head, so a Frame must stay where it was built; prefix and body are
    // only referenced and must outlive the write.
    uint8_t head[kHeadSize];
    iovec iov[3];
    int count = 0;
    Frame(uint16_t type, const std::vector<uint8_t>& prefix, const uint8_t* body, size_t bodySize) {
        encodeHead(head, type, static_cast<uint32_t>(prefix.size() + bodySize));
        iov[count++] = {head, kHeadSize};
        if (!prefix.empty())
            iov[count++] = {const_cast<uint8_t*>(prefix.data()), prefix.size()};
        if (bodySize > 0)
            iov[count++] = {const_cast<uint8_t*>(body), bodySize};
    }
};

} // namespace

bool DevsimConnection::send(uint16_t type, const std::vector<uint8_t>& prefix, const uint8_t* body, size_t bodySize) {
    // Checked before the Frame narrows the sum to 32 bits and before any byte goes out, so a
    // refusal leaves the stream intact.
    if (prefix.size() + bodySize > kMaxPayload)
        return false;
    Frame frame(type, prefix, body, bodySize);
    takeSendTurn(nullptr);
    const bool sent = sendAll(m_fd, frame.iov, frame.count);
    giveSendTurn();
    return sent;
}

bool DevsimConnection::send(uint16_t type, const std::vector<uint8_t>& prefix, const uint8_t* body, size_t bodySize,
                            int timeoutMs, bool* timedOut) {
    *timedOut = false;
    if (prefix.size() + bodySize > kMaxPayload)
        return false;
    Frame frame(type, prefix, body, bodySize);
    // One deadline covers both waits: time spent queuing for the turn is taken off the time left
    // for the socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Another sender may be the one held up by the peer.
    if (!takeSendTurn(&deadline)) {
        *timedOut = true;
        return false;
    }
    const bool sent = sendAll(m_fd, frame.iov, frame.count, &deadline, timedOut);
    giveSendTurn();
    return sent;
}

// The mutex guards only the flag and is released before the socket is written, so a waiter with a
// deadline can give up while another sender is stuck. A deadline already passed makes this a plain
// try, as trySend() uses it.
bool DevsimConnection::takeSendTurn(const std::chrono::steady_clock::time_point* deadline) {
    std::unique_lock<std::mutex> lock(m_sendMutex);
    const auto free = [this] { return !m_sending; };
    if (deadline == nullptr)
        m_sendFree.wait(lock, free);
    else if (!m_sendFree.wait_until(lock, *deadline, free))
        return false;
    m_sending = true;
    return true;
}

void DevsimConnection::giveSendTurn() {
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sending = false;
    }
    // Waking one waiter is enough, as a single turn came free.
    m_sendFree.notify_one();
}

bool DevsimConnection::read(Message& out, int timeoutMs, bool* timedOut) {
    if (timedOut)
        *timedOut = false;
    uint8_t buf[65536];
    // The parser is asked before the socket, since one recv() may have brought several messages. A
    // partial message stays in m_parser after a time-out, and the next call goes on from there.
    for (;;) {
        switch (m_parser.next(out)) {
        case DevsimFrameParser::Got:
            return true;
        case DevsimFrameParser::Bad:
            shutdown();
            return false;
        case DevsimFrameParser::NeedMore:
            break;
        }
        if (timeoutMs >= 0) {
            pollfd p{m_fd, POLLIN, 0};
            int r = ::poll(&p, 1, timeoutMs);
            if (r == 0) {
                if (timedOut)
                    *timedOut = true;
                return false;
            }
            if (r < 0 && errno != EINTR)
                return false;
        }
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_parser.feed(buf, static_cast<size_t>(n));
    }
}

bool DevsimConnection::receive(std::vector<Message>& out) {
    thread_local std::vector<uint8_t> buffer(65536);
    const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // An end of stream is only noted here, so that messages already buffered are still handed out
    // before false is returned.
    const bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    if (n > 0)
        m_parser.feed(buffer.data(), static_cast<size_t>(n));
    for (;;) {
        Message m;
        switch (m_parser.next(m)) {
        case DevsimFrameParser::Got:
            out.push_back(std::move(m));
            continue;
        case DevsimFrameParser::Bad:
            shutdown();
            return false;
        case DevsimFrameParser::NeedMore:
            return !ended;
        }
    }
}

bool DevsimConnection::trySend(uint16_t type, const std::vector<uint8_t>& payload, bool* busy) {
    *busy = false;
    if (payload.size() > kMaxPayload)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!takeSendTurn(&now)) {
        *busy = true;
        return false;
    }
    Frame frame(type, payload, nullptr, 0);
    size_t total = 0;
    for (int i = 0; i < frame.count; ++i)
        total += frame.iov[i].iov_len;
    msghdr msg{};
    msg.msg_iov = frame.iov;
    msg.msg_iovlen = static_cast<size_t>(frame.count);
    ssize_t n;
    do
        n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    bool sent = n >= 0 && static_cast<size_t>(n) == total;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        *busy = true;
    } else if (n > 0 && !sent) {
        // Part of it is out: the rest must follow, or nothing more can on this connection.
        size_t left = static_cast<size_t>(n);
        iovec* iov = frame.iov;
        int count = frame.count;
        // Stops before count reaches 0, because fewer than total bytes went out and so some piece
        // is unfinished.
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + left;
        iov->iov_len -= left;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        bool timedOut = false;
        // Running out of these 100 ms gives false without busy, since busy promises that nothing
        // was sent.
        sent = sendAll(m_fd, iov, count, &deadline, &timedOut);
    }
    giveSendTurn();
    return sent;
}

// Leaves the descriptor open until the destructor, so its number cannot be reused while another
// thread is still in recv().
void DevsimConnection::shutdown() {
    ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace devsim
