/*
 * An acceptor thread gives each connection a thread of its own, which returns what it reads until
 * the peer closes or an error occurs. All of them share mRunning, and their waits for input end
 * after 200 ms so that they notice when it is cleared.
 */
#include "TcpEchoServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void echo(int fd, const std::atomic<bool>& running) {
    char buffer[65536];
    while (running) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        // send may take only part of the buffer, so the rest is offered again from where it
        // stopped.
        for (ssize_t sent = 0; sent < n && running;) {
            const ssize_t w = send(fd, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
            if (w <= 0)
                return (void)close(fd);
            sent += w;
        }
    }
    close(fd);
}

} // namespace

TcpEchoServer::TcpEchoServer() {
    mListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (bind(mListener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(mListener, 8) == 0 &&
        getsockname(mListener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        mPort = ntohs(a.sin_port);
    mAcceptor = std::thread([this] { serve(); });
}

TcpEchoServer::~TcpEchoServer() {
    mRunning = false;
    // Joined first: only the acceptor adds to mConnections, so afterwards the list can be walked
    // without a lock.
    mAcceptor.join();
    for (std::thread& t : mConnections)
        t.join();
    close(mListener);
}

void TcpEchoServer::serve() {
    while (mRunning) {
        pollfd p{mListener, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        const int fd = accept(mListener, nullptr, nullptr);
        if (fd >= 0)
            mConnections.emplace_back(echo, fd, std::cref(mRunning));
    }
}
