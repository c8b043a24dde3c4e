#pragma once
// A scriptable relay for tests on 127.0.0.3: answers relay requests and, once both parties of a link
// asked, forwards every other datagram of one party to the other.
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>

class FakeRelay {
public:
    FakeRelay();
    ~FakeRelay();
    const char* ip() const { return "127.0.0.3"; }
    int port() const { return m_port; }
    int requests() const { return m_requests; }
    int forwarded() const { return m_forwarded; }

private:
    void run();

    int m_socket = 0;
    int m_port = 0;
    std::mutex m_lock;
    std::map<std::string, sockaddr_in> m_parties; // "ownId/ownLink" -> address
    std::map<std::string, std::string> m_wants;   // "ownId/ownLink" -> "peerId/peerLink"
    std::atomic<int> m_requests{0};
    std::atomic<int> m_forwarded{0};
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};
