/*
 * Sends one text line to a port over a short-lived DevsimConnection and returns the line that
 * comes back; also picks port numbers from the environment, with built-in fallbacks.
 */
#include "DevsimControl.h"

#include "DevsimConnection.h"

#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>

namespace devsim {

static int portFromEnv(const char* name, int fallback) {
    const char* v = getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    long port = strtol(v, &end, 10);
    // The whole text must be a number from 1 to 65535: "37010" passes, "37010x" and "65536" give
    // the fallback.
    return (*end == 0 && port > 0 && port < 65536) ? static_cast<int>(port) : fallback;
}

int defaultControlPort() {
    return portFromEnv("VELMO_DEVSIM_CONTROL_PORT", kDemoControlPort);
}

int defaultSearchPort() {
    return portFromEnv("VELMO_DEVSIM_SEARCH_PORT", kDemoSearchPort);
}

std::string controlCommand(const std::string& host, int port, const std::string& line, int timeoutMs) {
    auto conn = DevsimConnection::connectTo(host, port, timeoutMs);
    // A newline inside would reach the peer as two commands.
    if (!conn || line.find('\n') != std::string::npos)
        return {};
    std::string text = line + "\n";
    if (::send(conn->fd(), text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        return {};
    std::string answer;
    char c;
    // The time limit applies to each byte, and an answer that reaches 4096 bytes without a newline
    // is dropped.
    while (answer.size() < 4096) {
        pollfd p{conn->fd(), POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0 || ::recv(conn->fd(), &c, 1, 0) != 1)
            return {};
        if (c == '\n')
            return answer;
        answer += c;
    }
    return {};
}

} // namespace devsim
