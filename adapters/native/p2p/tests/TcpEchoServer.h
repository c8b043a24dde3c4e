#pragma once
// A TCP echo server on 127.0.0.1 for the forward tests: echoes every byte and closes a connection
// that sends "QUIT". Counts the connections that ended.
#include <atomic>
#include <thread>
#include <vector>

class TcpEchoServer {
public:
    TcpEchoServer();
    ~TcpEchoServer();
    int port() const { return m_port; }
    int ended() const { return m_ended; }

private:
    void serve(int socket);

    int m_listener = 0;
    int m_port = 0;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_ended{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};
