/*
 * Accepts loopback connections on one thread and echoes each on its own worker until the client
 * closes, an error occurs or QUIT arrives. Both loops wait in 20 ms polls, so clearing m_running
 * ends them soon.
 */
#include "TcpEchoServer.h"

#include "P2pSocket.h"

#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

TcpEchoServer::TcpEchoServer() {
    m_listener = Sock_Create(SOCK_STREAM);
    sockaddr_in a = Sock_Address("127.0.0.1", 0);
    bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listener, 8);
    // Port 0 lets the system choose, so the real port is known only after bind.
    m_port = Sock_LocalPort(m_listener);
    m_acceptor = std::thread([this] {
        while (m_running) {
            pollfd p{m_listener, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int s = accept(m_listener, nullptr, nullptr);
            if (s >= 0)
                m_workers.emplace_back([this, s] { serve(s); });
        }
    });
}

TcpEchoServer::~TcpEchoServer() {
    m_running = false;
    // The acceptor is joined first because it adds to m_workers, which must not grow during the
    // loop below.
    m_acceptor.join();
    for (auto& w : m_workers)
        w.join();
    Sock_Close(&m_listener);
}

void TcpEchoServer::serve(int socket) {
    char buffer[8192];
    while (m_running) {
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        const long n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        // Only a read of exactly these four bytes counts, and it is not echoed.
        if (n == 4 && memcmp(buffer, "QUIT", 4) == 0)
            break;
        Sock_SendAll(socket, buffer, int(n));
    }
    close(socket);
    // Raised after the close, so a test that sees the count knows the socket is already closed.
    ++m_ended;
}
