/*
 * Runs one TCP connection without blocking on sends or receives, and reports data, closure and
 * send progress to a listener. Send queues a row and tries to write it at once; what is left goes
 * out when Poll, or Serve on behalf of a receive loop, finds the socket writable. Both end in
 * HandleReady, which receives first and then calls SendRows. One lock guards the socket and the
 * queue, and since SendRaw takes it again under Send and SendRows, it has to be recursive. An
 * eventfd ends waits early, and a generation counter tells a finished wait whether its socket is
 * still the same one.
 */
#include "TPTCPClient.h"

#include "ITPListener.h"
#include "NewMutex.h"
#include "RtspLog.h"
#include "RtspReceiveLoop.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

TPTCPClient::TPTCPClient(ITPListener* listener, int userValue)
    : m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_listener(listener), m_lock(new CThreadMutex),
      m_userValue(userValue), m_recvBuffer(static_cast<unsigned char*>(malloc(kReceiveSize))) {
    m_lock->AddRef();
}

TPTCPClient::~TPTCPClient() {
    // Close takes the lock and writes to the wake descriptor, so it has to run before either is
    // given up.
    Close();
    m_lock->Release();
    free(m_recvBuffer);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    RtspLog::Release(this);
}

void TPTCPClient::Wake() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof(one)) < 0) {
        // the counter is full: a wake-up is pending anyway
    }
}

int TPTCPClient::SetSelectTimeout(int seconds, int microseconds) {
    if (seconds < 0 || microseconds < 0)
        return -1;
    m_timeoutSec = seconds;
    m_timeoutUsec = microseconds;
    return 0;
}

int TPTCPClient::PollTimeoutMs() const {
    // A non-zero timeout below one millisecond still waits a little rather than spinning.
    long long ms = static_cast<long long>(m_timeoutSec) * 1000 + (m_timeoutUsec + 999) / 1000;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

int TPTCPClient::ConnectFrom(const char* localAddress, int localPort, const char* address, int port) {
    {
        // The guard ends with this block, before Connect takes the lock itself. A null address
        // becomes 0, which binds to any interface, and port 0 makes Connect skip the bind.
        CNewMutexGuard guard(m_lock);
        m_localAddr = localAddress ? inet_addr(localAddress) : 0;
        m_localPort = htons(static_cast<uint16_t>(localPort));
    }
    return Connect(address, port);
}

int TPTCPClient::Connect(const char* address, int port) {
    // The lock is held through the whole connection attempt, so Send, Close and the other locking
    // calls on other threads wait until it ends.
    CNewMutexGuard guard(m_lock);
    struct in_addr parsed;
    if (!address || inet_pton(AF_INET, address, &parsed) != 1)
        return -1;
    m_remoteAddr = parsed.s_addr;
    m_remotePort = htons(static_cast<uint16_t>(port));

    if (m_sock < 0) {
        m_sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (m_sock < 0)
            return -1;
        if (m_localPort != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = m_localAddr;
            local.sin_port = m_localPort;
            if (bind(m_sock, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
                RtspLog::Write(this, "bind local address error\n");
                close(m_sock);
                m_sock = -1;
                return -10;
            }
        }
    }
    // Non-blocking mode has to be on before connect, so that the attempt returns at once and the
    // poll below can bound it by the select timeout.
    int flags = fcntl(m_sock, F_GETFL, 0);
    if (flags < 0 || fcntl(m_sock, F_SETFL, flags | O_NONBLOCK) != 0)
        return -103;
    if (m_noDelay == 1) {
        int one = 1;
        if (setsockopt(m_sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0)
            RtspLog::Write(this, "error setsockopt nodelay");
    }
    // The buffer sizes are set before connect because TCP settles its window scaling during the
    // handshake.
    if (m_rcvBufOption > 0)
        setsockopt(m_sock, SOL_SOCKET, SO_RCVBUF, &m_rcvBufOption, sizeof(m_rcvBufOption));
    if (m_sndBufOption > 0)
        setsockopt(m_sock, SOL_SOCKET, SO_SNDBUF, &m_sndBufOption, sizeof(m_sndBufOption));

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = m_remoteAddr;
    remote.sin_port = m_remotePort;
    if (connect(m_sock, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0) {
        Wake(); // a Poll waiting without a socket takes the new one
        return m_sock;
    }
    // An interrupted connect goes on in the background just like one in progress, so both are
    // waited for in the same way.
    if (errno == EINPROGRESS || errno == EINTR) {
        pollfd pfd{m_sock, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&pfd, 1, PollTimeoutMs());
        } while (ready < 0 && errno == EINTR);
        if (ready > 0) {
            // A socket turns writable when the attempt fails as well; only SO_ERROR tells success
            // from refusal.
            int err = 0;
            socklen_t len = sizeof(err);
            if (getsockopt(m_sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                Wake();
                return m_sock;
            }
        }
    }
    close(m_sock);
    m_sock = -1;
    return -1;
}

// The row keeps the caller's pointer, not a copy, so data must stay valid until the row is
// reported done or the queue is released. A row the socket takes whole is reported to the listener
// before this call returns its id.
int TPTCPClient::Send(int tag, const unsigned char* data, int length) {
    CNewMutexGuard guard(m_lock);
    // A limit below 1 means the queue is unbounded.
    if (m_sendQueueLimit >= 1 && static_cast<int>(m_sendQueue.size()) >= m_sendQueueLimit)
        return -1;
    DataRow* row = m_rowPool.Take();
    row->AddRef();
    row->m_progress = 0;
    row->m_tag = tag;
    row->m_data = data;
    row->m_remaining = length;
    row->m_sock = m_sock;
    // The counter has 16 bits, so the id after 65535 is 0.
    const int id = row->m_sendId = ++m_sendId;
    m_sendQueue.push_back(row);
    // Only a row that is alone in the queue is tried at once. Behind others it must wait its turn,
    // or the bytes would go out of order.
    if (m_sendQueue.size() == 1) {
        if (m_sock >= 0)
            SendRows(); // as far as the socket takes it now
        if (!m_sendQueue.empty()) {
            Wake(); // a Poll waiting without write interest takes the rest when it can
            WantWrite(true);
        }
    }
    return id;
}

void TPTCPClient::WatchBy(RtspReceiveLoop* loop, uint64_t token) {
    CNewMutexGuard guard(m_lock);
    m_loop = loop;
    m_loopToken = token;
}

void TPTCPClient::WantWrite(bool on) {
    // Without a loop there is nothing to tell, because Poll derives its write interest from the
    // queue each time.
    if (m_loop)
        m_loop->WatchWrite(m_loopToken, on);
}

void TPTCPClient::ShutdownReceive() {
    CNewMutexGuard guard(m_lock);
    // After this recv returns 0 once pending data is read, so the serving thread goes through the
    // normal closing path in HandleReady and the listener gets its onClose there.
    if (m_sock >= 0)
        shutdown(m_sock, SHUT_RD);
}

// Drops the rows without a report to the listener. The caller holds the lock.
void TPTCPClient::ReleaseQueue() {
    while (!m_sendQueue.empty()) {
        DataRow* row = m_sendQueue.front();
        m_sendQueue.pop_front();
        row->Release();
    }
}

// Expects the lock to be held and leaves the queue alone; returns 0 when there is no socket.
int TPTCPClient::CloseSocketLocked() {
    if (m_sock < 0)
        return 0;
    if (m_loop)
        m_loop->Forget(m_loopToken); // before the number can name another socket
    const int result = close(m_sock);
    m_sock = -1;
    // The system may give a new socket the same number. If 7 is closed and opened again while Poll
    // waits, the number matches but the generation does not.
    ++m_sockGeneration;
    Wake(); // a Poll waiting on it lets go
    return result;
}

int TPTCPClient::Close() {
    CNewMutexGuard guard(m_lock);
    const int result = CloseSocketLocked();
    ReleaseQueue();
    return result;
}

int TPTCPClient::ClearSendQueue() {
    CNewMutexGuard guard(m_lock);
    ReleaseQueue();
    return 0;
}

int TPTCPClient::SendQueueLength() {
    CNewMutexGuard guard(m_lock);
    return static_cast<int>(m_sendQueue.size());
}

int TPTCPClient::SetSendQueueLimit(int limit) {
    CNewMutexGuard guard(m_lock);
    m_sendQueueLimit = limit;
    return 0;
}

int TPTCPClient::SendRaw(int /*tag*/, const unsigned char* data, int length) {
    CNewMutexGuard guard(m_lock);
    if (m_sock < 0) {
        RtspLog::Write(this, "socket invalid\n");
        return -1;
    }
    if (!data || length <= 0)
        return 0;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that could end the process.
        sent = send(m_sock, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    return static_cast<int>(sent);
}

void TPTCPClient::TakeWake() {
    uint64_t count;
    // One read resets the eventfd counter to zero, so several wake-ups before it count as one.
    if (read(m_wakeFd, &count, sizeof(count)) < 0) {
        // another thread took the wake-up
    }
}

void TPTCPClient::Pause(int ms) {
    pollfd wake{m_wakeFd, POLLIN, 0};
    if (poll(&wake, 1, ms) > 0)
        TakeWake();
}

int TPTCPClient::Poll() {
    m_lock->Lock();
    const int sock = m_sock;
    const unsigned generation = m_sockGeneration;
    // Write interest is asked for only while rows wait. An idle socket is nearly always writable
    // and would make each poll return at once.
    pollfd pfd[2] = {{sock, static_cast<short>(POLLIN | (m_sendQueue.empty() ? 0 : POLLOUT)), 0},
                     {m_wakeFd, POLLIN, 0}};
    m_lock->Unlock();
    // Without a socket only a wake-up is waited for, so that an idle caller does not spin.
    const bool open = sock >= 0;
    const int ready = poll(open ? pfd : pfd + 1, open ? 2 : 1, PollTimeoutMs());
    // Saved here because the wake-up read and the locking below may change errno.
    const int pollError = errno;
    if (pfd[1].revents & POLLIN)
        TakeWake();
    m_lock->Lock();
    if (!open || m_sock != sock || m_sockGeneration != generation) {
        m_lock->Unlock();
        // A socket that went away during the wait counts as handled, so the caller simply polls
        // again; -1 is for a call that began without one.
        return open ? 0 : -1; // closed while waiting
    }
    int result = 0;
    if (ready < 0) {
        if (pollError != EINTR)
            RtspLog::Write(this, "client select error\n");
        result = pollError == EINTR ? 1 : -1;
    } else if (pfd[0].revents == 0) {
        // Reached on a timeout and also when only the wake-up ended the wait.
        result = 1;
    } else {
        result = HandleReady(sock, generation, pfd[0].revents & (POLLIN | POLLHUP | POLLERR),
                             pfd[0].revents & POLLOUT);
    }
    m_lock->Unlock();
    return result;
}

int TPTCPClient::Serve(uint32_t events) {
    m_lock->Lock();
    if (m_sock < 0) {
        m_lock->Unlock();
        return -1;
    }
    const int result =
        HandleReady(m_sock, m_sockGeneration, events & (EPOLLIN | EPOLLHUP | EPOLLERR), events & EPOLLOUT);
    m_lock->Unlock();
    return result;
}

// Enters and returns with the lock held, but gives it up around onClose and onData, so other
// threads can send or close meanwhile. After each of them the socket has to be checked again
// before use.
int TPTCPClient::HandleReady(int sock, unsigned generation, bool readable, bool writable) {
    if (readable) {
        ssize_t got = recv(m_sock, m_recvBuffer, static_cast<size_t>(m_recvSize), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // spurious readiness: nothing to do
        } else if (got <= 0) {
            // The listener hears of the closure while the socket is still open, so the number it
            // gets cannot yet name another connection.
            m_lock->Unlock();
            m_listener->onClose(m_userValue, sock);
            m_lock->Lock();
            // The listener may have closed the socket itself during the callback; then it must not
            // be closed a second time.
            if (m_sock == sock && m_sockGeneration == generation)
                CloseSocketLocked();
            ReleaseQueue();
            return 0;
        } else {
            m_lock->Unlock();
            // The next receive overwrites the buffer, so the listener has to use or copy the bytes
            // before it returns.
            m_listener->onData(m_userValue, sock, m_recvBuffer, static_cast<int>(got));
            m_lock->Lock();
        }
    }
    if (writable && m_sock == sock && m_sockGeneration == generation) {
        SendRows();
        if (m_sendQueue.empty())
            WantWrite(false);
    }
    if (m_queueReportThreshold > 0) {
        int length = static_cast<int>(m_sendQueue.size());
        if (abs(length - m_lastReportedQueue) > m_queueReportThreshold) {
            m_listener->onQueueLength(m_userValue, 0, 0, length);
            m_lastReportedQueue = length;
        }
    }
    return 0;
}

void TPTCPClient::SendRows() {
    // The count is taken up front, so rows the listener adds from its callbacks do not prolong
    // this pass.
    size_t rows = m_sendQueue.size();
    for (size_t i = 0; i < rows && !m_sendQueue.empty(); ++i) {
        DataRow* row = m_sendQueue.front();
        int sent = SendRaw(row->m_tag, row->m_data, row->m_remaining);
        if (sent < 0)
            break;
        // A row of length 0 also lands here, since SendRaw returns 0 for it, and is reported as
        // done.
        if (sent == row->m_remaining) {
            // The row is still at the front during the callback, so a Send from the listener
            // normally finds the queue occupied and only appends instead of entering SendRows
            // again.
            m_listener->onSendDone(m_userValue, row->m_tag, row->m_sendId, 0);
            // the listener may have cleared the queue
            if (!m_sendQueue.empty() && m_sendQueue.front() == row) {
                m_sendQueue.pop_front();
                row->Release();
            }
            continue;
        }
        if (sent == 0)
            break; // the socket buffer is full
        int answer = m_listener->onSendDone(m_userValue, row->m_tag, row->m_sendId, sent);
        if (answer == 0) {
            // With 1000 bytes left and 400 taken, the next attempt starts 400 bytes further on
            // with 600 left.
            row->m_data += sent;
            row->m_remaining -= sent;
            row->m_progress += sent;
        } else if (answer == 1) {
            ReleaseQueue();
        }
        // A partial write means the socket takes no more for now, so the rest waits for write
        // readiness.
        break;
    }
}
