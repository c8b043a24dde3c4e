// One blocking TCP connection carrying simulator messages. Sends are serialised by a mutex;
// reading is meant for one thread. shutdown() wakes a blocked reader from any thread.
#pragma once

#include "DevsimFrameParser.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace devsim {

class DevsimConnection {
public:
    explicit DevsimConnection(int fd);
    ~DevsimConnection();
    DevsimConnection(const DevsimConnection&) = delete;
    DevsimConnection& operator=(const DevsimConnection&) = delete;

    // Connects to host:port (dotted IPv4, default loopback) within timeoutMs; null on failure.
    static std::unique_ptr<DevsimConnection> connectTo(const std::string& host, int port, int timeoutMs);

    bool send(uint16_t type, const std::vector<uint8_t>& payload);
    // Sends head, prefix and body as one message without copying body.
    bool send(uint16_t type, const std::vector<uint8_t>& prefix, const uint8_t* body, size_t bodySize);
    // The same within timeoutMs (waiting for the peer to take the bytes and for another sender):
    // false with timedOut set when the time ran out; the message may then have been sent in part.
    bool send(uint16_t type, const std::vector<uint8_t>& prefix, const uint8_t* body, size_t bodySize, int timeoutMs,
              bool* timedOut);
    // Waits for the next message. timeoutMs < 0 waits without limit. False on close, a bad
    // frame (the connection is then shut down) or time-out (timedOut set).
    bool read(Message& out, int timeoutMs = -1, bool* timedOut = nullptr);
    // Takes in what has arrived, without waiting: the messages it completes are appended. False when
    // the connection has ended, failed or sent a bad frame (it is then shut down); the messages before
    // that are still appended. For one reading thread, as read().
    bool receive(std::vector<Message>& out);
    // Sends a small message only if it can go at once: false with busy set, and nothing sent, when
    // another sender holds the connection or the peer takes nothing now; false without busy when the
    // connection failed.
    bool trySend(uint16_t type, const std::vector<uint8_t>& payload, bool* busy);
    void shutdown();
    int fd() const { return m_fd; }

private:
    // The turn to write on the socket, one sender at a time. A plain mutex and a flag rather than a
    // timed mutex: the thread sanitizer does not follow the timed lock of this C library.
    bool takeSendTurn(const std::chrono::steady_clock::time_point* deadline);
    void giveSendTurn();

    int m_fd;
    std::mutex m_sendMutex;
    std::condition_variable m_sendFree;
    bool m_sending = false;
    DevsimFrameParser m_parser;
};

} // namespace devsim
