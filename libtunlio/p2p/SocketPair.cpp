/*
 * Makes a connected pair of loopback sockets out of ordinary network sockets, and wraps the
 * system's text-to-address conversion. socket_pair resolves the loopback address of the family and
 * hands it to a stream or datagram builder, both of which start from a socket bound to a port the
 * system picks. Failure paths close what was opened and leave the output array untouched, so the
 * caller owns two descriptors on 0 and none on -1.
 */
#include "vantor/SocketPair.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor {

namespace {

addrinfo* resolveLoopback(int family, int type, int protocol) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = type;
    hints.ai_protocol = protocol;
    // Both strings are numeric, so no name lookup takes place. Port 0 lets bind choose a free
    // port. The caller frees the returned list.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* result = nullptr;
    const char* node = family == AF_INET6 ? "0:0:0:0:0:0:0:1" : "127.0.0.1";
    if (getaddrinfo(node, "0", &hints, &result) != 0)
        return nullptr;
    return result;
}

// A socket of the resolved kind, bound to the loopback address on a free port; its address in bound.
int boundSocket(const addrinfo* ai, sockaddr_storage& bound, socklen_t& boundLen) {
    const int s = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0)
        return -1;
    const int reuse = 1;
    boundLen = sizeof(bound);
    // getsockname has to follow bind, since only then is the chosen port known to the peer that
    // will connect.
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        bind(s, ai->ai_addr, ai->ai_addrlen) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundLen) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// One thread can do both ends because the system completes the connection against the listen queue
// before accept is called.
int streamPair(const addrinfo* ai, unsigned int out[2]) {
    sockaddr_storage addr;
    socklen_t len;
    const int listener = boundSocket(ai, addr, len);
    if (listener < 0)
        return -1;
    int connector = -1;
    int accepted = -1;
    if (listen(listener, SOMAXCONN) == 0) {
        connector = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (connector >= 0 && connect(connector, reinterpret_cast<sockaddr*>(&addr), len) == 0)
            accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // The accepted connection does not depend on the listener, so it can go on success and failure
    // alike.
    close(listener);
    if (accepted < 0) {
        if (connector >= 0)
            close(connector);
        return -1;
    }
    out[0] = unsigned(connector);
    out[1] = unsigned(accepted);
    return 0;
}

// Both sockets are bound before either connects, because each needs the other's final port. Once
// connected, each receives only from its peer.
int datagramPair(const addrinfo* ai, unsigned int out[2]) {
    sockaddr_storage a1, a2;
    socklen_t l1, l2;
    const int first = boundSocket(ai, a1, l1);
    if (first < 0)
        return -1;
    const int second = boundSocket(ai, a2, l2);
    if (second < 0 || connect(first, reinterpret_cast<sockaddr*>(&a2), l2) != 0 ||
        connect(second, reinterpret_cast<sockaddr*>(&a1), l1) != 0) {
        close(first);
        if (second >= 0)
            close(second);
        return -1;
    }
    out[0] = unsigned(second);
    out[1] = unsigned(first);
    return 0;
}

} // namespace

int socket_pair(int family, int type, int protocol, unsigned int out[2]) {
    // The type is compared exactly, so one combined with flags such as SOCK_NONBLOCK is refused.
    if (out == nullptr || (type != SOCK_STREAM && type != SOCK_DGRAM))
        return -1;
    addrinfo* ai = resolveLoopback(family, type, protocol);
    if (ai == nullptr)
        return -1;
    const int result = type == SOCK_STREAM ? streamPair(ai, out) : datagramPair(ai, out);
    freeaddrinfo(ai);
    return result;
}

// Returns 1 on success, 0 for null or malformed text and -1 for another family. Parsing into a
// local buffer leaves out unchanged on failure.
int inet_pton(int family, const char* text, void* out) {
    if (text == nullptr)
        return 0;
    if (family != AF_INET && family != AF_INET6)
        return -1;
    unsigned char bytes[16];
    // The leading colons select the system function; without them this would call itself.
    if (::inet_pton(family, text, bytes) != 1)
        return 0;
    memcpy(out, bytes, family == AF_INET ? 4 : 16);
    return 1;
}

} // namespace vantor
