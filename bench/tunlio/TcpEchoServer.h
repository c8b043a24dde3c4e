// A TCP server on 127.0.0.1 that sends back every byte it receives, on each connection.
#pragma once

#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

class TcpEchoServer {
public:
    TcpEchoServer();
    ~TcpEchoServer();
    uint16_t port() const { return mPort; }

private:
    void serve();

    int mListener = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mRunning{true};
    std::vector<std::thread> mConnections;
    std::thread mAcceptor;
};
