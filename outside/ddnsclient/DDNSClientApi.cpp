/*
 * Implements a small text protocol over TCP: one QUERY line goes out and one answer line comes
 * back, which is parsed into a fixed binary record. Connecting yields a handle that stands for the
 * socket in a table; a query looks the socket up there, and closing removes the entry. The mutex
 * guards that table and the handle counter, not the exchange on the socket. Sockets are
 * non-blocking, so waiting is done with poll under a time limit.
 */
#include "DDNSClientApi.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Also limits each wait for room in the send buffer, not just the connect.
constexpr int kConnectTimeoutMs = 3000;
constexpr size_t kMaxLine = 512;
constexpr size_t kIdMax = 63;
constexpr size_t kAddressOffset = 64;
// With its terminating zero the address fills at most bytes 64 to 127, clear of the first integer
// at 132.
constexpr size_t kAddressMax = 63;

// Handles are small integers of our own, so a closed socket number reused by someone else is
// never mistaken for a live handle.
std::mutex g_mutex;
std::unordered_map<int, int> g_sockets; // handle -> socket
int g_nextHandle = 1;

int SocketOf(int handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sockets.find(handle);
    return it == g_sockets.end() ? -1 : it->second;
}

// True only when a requested event is reported; an error or hang-up flag alone counts as failure.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && (p.revents & events);
    }
}

bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, kConnectTimeoutMs))
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads one line within the time-out; false on time-out, close, or a line longer than kMaxLine.
bool ReadLine(int fd, int timeoutMs, std::string* line) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole line, so a server sending a byte now and then cannot stretch
    // the wait. The steady clock ignores changes to the system time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    line->clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !WaitFor(fd, POLLIN, static_cast<int>(left)))
            return false;
        char c;
        // Reading single bytes leaves whatever follows the newline in the socket, so no leftover
        // buffer has to be kept per handle.
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        // Tested after the newline, so a line of exactly 512 characters still passes.
        if (line->size() >= kMaxLine)
            return false;
        line->push_back(c);
    }
}

bool ValidId(const char* id) {
    const size_t len = strnlen(id, kIdMax + 1);
    if (len == 0 || len > kIdMax)
        return false;
    for (size_t i = 0; i < len; ++i) {
        // Refuses blanks and control characters, since a space or newline inside the id would
        // change the request line or split it in two.
        if (id[i] <= ' ' || id[i] == 0x7f)
            return false;
    }
    return true;
}

void PutInt(unsigned char* record, size_t offset, int32_t value) {
    // Copied bytewise because the caller's buffer need not be aligned for an integer; the value
    // keeps the byte order of the host.
    std::memcpy(record + offset, &value, sizeof value);
}

} // namespace

extern "C" int DDNSClientApi_ConnectDDNSServer(const char* serverAddress, int port) {
    if (!serverAddress || port <= 0 || port > 65535)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Accepts dotted IPv4 text only; no name lookup takes place.
    if (::inet_pton(AF_INET, serverAddress, &addr.sin_addr) != 1)
        return -1;

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -2;
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (r < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -3;
    }
    if (r < 0) {
        int err = 0;
        socklen_t len = sizeof err;
        // A socket also becomes writable when its connect has failed, so SO_ERROR decides whether
        // the connection stands.
        if (!WaitFor(fd, POLLOUT, kConnectTimeoutMs) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 ||
            err != 0) {
            ::close(fd);
            return -3;
        }
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    const int handle = g_nextHandle++;
    if (g_nextHandle < 0)
        g_nextHandle = 1;
    g_sockets[handle] = fd;
    return handle;
}

extern "C" int DDNSClientApi_QueryDevByID(int handle, const char* ddnsId, void* answer, int timeoutMs) {
    const int fd = SocketOf(handle);
    if (fd < 0 || !ddnsId || !answer || !ValidId(ddnsId))
        return -1;
    if (!SendAll(fd, std::string("QUERY ") + ddnsId + "\n"))
        return -2;
    std::string line;
    if (!ReadLine(fd, timeoutMs > 0 ? timeoutMs : 0, &line))
        return -3;
    if (line == "NOTFOUND")
        return -4;

    char address[kMaxLine + 1];
    long long values[4];
    char tail;
    // Exactly five conversions are wanted. A missing number gives fewer, and text after the last
    // number fills tail and gives six.
    if (std::sscanf(line.c_str(), "OK %512s %lld %lld %lld %lld %c", address, &values[0], &values[1], &values[2],
                    &values[3], &tail) != 5)
        return -5;
    if (std::strlen(address) > kAddressMax)
        return -5;
    // Parsed in 64 bits so that a value such as 99999999999 is refused here rather than cut down
    // to 32 bits.
    for (long long v : values) {
        if (v < INT32_MIN || v > INT32_MAX)
            return -5;
    }
    // Nothing is written before this point, so a failed query leaves the caller's record as it
    // was. Bytes 136 to 139 are not filled even on success.
    auto* record = static_cast<unsigned char*>(answer);
    std::memcpy(record + kAddressOffset, address, std::strlen(address) + 1);
    PutInt(record, 132, static_cast<int32_t>(values[0]));
    PutInt(record, 140, static_cast<int32_t>(values[1]));
    PutInt(record, 144, static_cast<int32_t>(values[2]));
    PutInt(record, 148, static_cast<int32_t>(values[3]));
    return 0;
}

extern "C" void DDNSClientApi_Close(int handle) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_sockets.find(handle);
        if (it == g_sockets.end())
            return;
        fd = it->second;
        // Erased before the socket is closed: once closed, its number can be given out again, and
        // no handle may still lead to it.
        g_sockets.erase(it);
    }
    ::close(fd);
}
