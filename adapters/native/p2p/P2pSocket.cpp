/*
 * Wraps IPv4 sockets and bounded text handling for the client. Functions that make a socket return
 * 0 on failure, so a descriptor counts as valid only when positive, and Sock_Close sets it back to
 * 0. Sock_Resolve accepts names, while Sock_Address takes dotted text only; datagrams leave
 * through one retry loop around a replaceable send call. The bind address, address override and
 * send hook are plain process-wide variables, to be set before other threads use these functions.
 */
#include "P2pSocket.h"

#include "P2pTime.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

static SockSendHook g_sendHook = nullptr;
static char g_bindAddress[INET_ADDRSTRLEN] = "";
static char g_localOverride[256] = "";
static bool g_useLocalOverride = false;

void Sock_SetBindAddress(const char* ip) {
    Text_CopyBounded(g_bindAddress, sizeof g_bindAddress, "%s", ip ? ip : "");
}

void Sock_SetLocalAddressOverride(const char* list) {
    // Only a null list turns the override off. An empty list leaves it on and makes the machine
    // appear to have no addresses, because Text_Split finds no parts in it.
    g_useLocalOverride = list != nullptr;
    Text_CopyBounded(g_localOverride, sizeof g_localOverride, "%s", list ? list : "");
}

void Sock_SetSendHook(SockSendHook hook) {
    g_sendHook = hook;
}

static long sendDatagramOnce(int sock, const void* data, size_t length, const sockaddr* to, unsigned toLength) {
    // The hook replaces sendto and has to report failure the same way, with a negative result and
    // errno set, because Sock_SendDatagram reads errno to decide on a retry.
    if (g_sendHook)
        return g_sendHook(sock, data, length, to, toLength);
    return sendto(sock, data, length, MSG_NOSIGNAL, to, toLength);
}

bool Sock_IsDottedAddress(const char* text) {
    if (!text)
        return false;
    int parts = 0;
    const char* p = text;
    while (true) {
        if (*p < '0' || *p > '9')
            return false;
        int value = 0, digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (++digits > 3)
                return false;
            ++p;
        }
        if (value > 255 || (parts == 0 && value < 1))
            return false;
        ++parts;
        if (*p == '\0')
            return parts == 4;
        if (*p != '.' || parts == 4)
            return false;
        ++p;
    }
}

int Sock_Resolve(const char* host, int port, sockaddr_in* out) {
    if (!host || !out || !*host)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (Sock_IsDottedAddress(host)) {
        if (inet_pton(AF_INET, host, &a.sin_addr) != 1)
            return 0;
    } else {
        // A look-up can block on the network, which dotted text avoids. Only the first IPv4 result
        // is used.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
            return 0;
        a.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    *out = a;
    return 1;
}

// Calls visit for every non-loopback IPv4 address of the machine until it returns false.
template <typename Visit> static void forEachLocalAddress(Visit visit) {
    if (g_useLocalOverride) {
        // Text_Split writes terminators into its text, so it gets a copy and the stored list stays
        // whole for the next call.
        char copy[sizeof g_localOverride];
        memcpy(copy, g_localOverride, sizeof copy);
        char* parts[16];
        const int n = Text_Split(copy, parts, 16, ',');
        for (int i = 0; i < n; ++i)
            if (*parts[i] && !visit(parts[i]))
                break;
        return;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, ip, sizeof ip);
        if (strcmp(ip, "127.0.0.1") == 0)
            continue;
        // Leaves the loop, not the function, so that the list is still freed.
        if (!visit(ip))
            break;
    }
    freeifaddrs(list);
}

int Sock_LocalAddresses(char* text, int size) {
    if (!text || size <= 0)
        return 0;
    text[0] = '\0';
    int count = 0;
    size_t used = 0;
    forEachLocalAddress([&](const char* ip) {
        size_t need = strlen(ip) + (count ? 1 : 0);
        if (used + need + 1 > static_cast<size_t>(size))
            return false;
        if (count)
            text[used++] = ',';
        memcpy(text + used, ip, strlen(ip) + 1);
        used += strlen(ip);
        ++count;
        return true;
    });
    return count;
}

bool Sock_IsLocalAddress(const char* ip) {
    bool found = false;
    forEachLocalAddress([&](const char* local) {
        found = strcmp(local, ip) == 0;
        return !found;
    });
    return found;
}

int Sock_DirectedBroadcast(int sock, const void* data, int length, int port) {
    int sent = 0;
    forEachLocalAddress([&](const char* ip) {
        unsigned a = 0, b = 0, c = 0;
        if (sscanf(ip, "%u.%u.%u", &a, &b, &c) == 3) {
            char target[INET_ADDRSTRLEN];
            snprintf(target, sizeof target, "%u.%u.%u.255", a & 255, b & 255, c & 255);
            if (Sock_SendTo(sock, data, length, target, port) > 0)
                ++sent;
        }
        return true;
    });
    return sent;
}

int Sock_Create(int type) {
    int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return s < 0 ? 0 : s;
}

void Sock_Close(int* sock) {
    if (sock && *sock > 0) {
        close(*sock);
        *sock = 0;
    }
}

int Sock_SetNonBlocking(int sock, bool on) {
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0)
        return -1;
    return fcntl(sock, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// A new socket of the type bound on ip (null: all interfaces) and port; 0 on failure.
static int boundSocket(int type, const char* ip, int port) {
    int s = Sock_Create(type);
    if (!s)
        return 0;
    // Lets a listener bind its port again while old connections on it are still in TIME_WAIT. UDP
    // sockets go without it, so a port already taken makes the bind fail.
    if (type == SOCK_STREAM) {
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a = Sock_Address(ip ? ip : "0.0.0.0", port);
    // Sock_Close also sets s to 0, so the return below reports the failure.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        Sock_Close(&s);
    return s;
}

int Sock_BindUdpOn(const char* ip, int port) {
    return boundSocket(SOCK_DGRAM, ip, port);
}

int Sock_BindUdp(int port) {
    return Sock_BindUdpOn(g_bindAddress[0] ? g_bindAddress : nullptr, port);
}

int Sock_ListenTcpOn(const char* ip, int port) {
    int s = boundSocket(SOCK_STREAM, ip, port);
    if (s && listen(s, 5) != 0)
        Sock_Close(&s);
    return s;
}

int Sock_ListenTcp(int port) {
    return Sock_ListenTcpOn(g_bindAddress[0] ? g_bindAddress : nullptr, port);
}

int Sock_LocalPort(int sock) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

int Sock_WaitReadable(int sock, int64_t microseconds) {
    pollfd p{sock, POLLIN, 0};
    // Poll counts in milliseconds, so the wait is rounded up: 1500 microseconds become 2 ms.
    // Rounding down would turn a wait below 1 ms into none.
    int r = poll(&p, 1, static_cast<int>((microseconds + 999) / 1000));
    return r;
}

int Sock_ReceiveFrom(int sock, void* buffer, int size, sockaddr_in* sender, int64_t microseconds) {
    // With a time of 0 or less the poll is skipped, and the call blocks or not as the socket
    // itself is set. A result of 0 means that the time ran out or that an empty datagram came.
    if (microseconds > 0) {
        int r = Sock_WaitReadable(sock, microseconds);
        if (r <= 0)
            return r;
    }
    sockaddr_in from{};
    socklen_t len = sizeof from;
    long n = recvfrom(sock, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (sender)
        *sender = from;
    return static_cast<int>(n);
}

int Sock_SendDatagram(int sock, const void* data, int length, const sockaddr_in* to) {
    if (!to || sock <= 0)
        return -1;
    long r = -1;
    // Only ENOBUFS is retried, up to 200 times with 10 ms between, so a full buffer can hold the
    // caller for about two seconds. NatLock therefore sends only after unlocking.
    for (int attempt = 0; attempt < 200; ++attempt) {
        r = sendDatagramOnce(sock, data, static_cast<size_t>(length), reinterpret_cast<const sockaddr*>(to),
                             sizeof *to);
        if (r >= 0 || errno != ENOBUFS)
            break;
        P2pTime_PreciseWait(10000);
    }
    return static_cast<int>(r);
}

int Sock_SendTo(int sock, const void* data, int length, const char* host, int port) {
    sockaddr_in a{};
    if (!Sock_Resolve(host, port, &a))
        return -1;
    return Sock_SendDatagram(sock, data, length, &a);
}

int Sock_SendAll(int sock, const void* data, int length) {
    const char* p = static_cast<const char*>(data);
    int done = 0, waits = 0;
    while (done < length) {
        long n = send(sock, p + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<int>(n);
            waits = 0;
            continue;
        }
        if (n < 0 && (errno == EWOULDBLOCK || errno == EAGAIN || errno == ENOBUFS || errno == EINTR)) {
            // Counts waits in a row, since each send that moves bytes resets it. About three
            // seconds without progress (600 waits of 5 ms) give -1, any other error gives -2, and
            // neither tells how much was already sent.
            if (++waits > 600)
                return -1;
            P2pTime_PreciseWait(5000);
            continue;
        }
        return -2;
    }
    return done;
}

int Sock_ConnectWithTimeout(int sock, const char* host, int port, int seconds) {
    sockaddr_in a{};
    if (!Sock_Resolve(host, port, &a))
        return 0;
    // Makes connect return at once with EINPROGRESS, so that poll can limit the wait. The socket
    // stays non-blocking afterwards, which Sock_SendAll copes with by waiting, and on failure it
    // is still open and the caller's to close.
    Sock_SetNonBlocking(sock, true);
    if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return 1;
    if (errno != EINPROGRESS)
        return 0;
    pollfd p{sock, POLLOUT, 0};
    if (poll(&p, 1, seconds * 1000) <= 0)
        return 0;
    // A refused connection also makes the socket writable, so the pending error decides whether
    // the connect worked.
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len);
    return error == 0 ? 1 : 0;
}

static int multicastMembership(int sock, const char* group, int option) {
    ip_mreq m{};
    if (inet_pton(AF_INET, group, &m.imr_multiaddr) != 1)
        return -1;
    // Leaves the choice of the interface to the system.
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(sock, IPPROTO_IP, option, &m, sizeof m);
}

int Sock_JoinMulticast(int sock, const char* group) {
    return multicastMembership(sock, group, IP_ADD_MEMBERSHIP);
}

int Sock_LeaveMulticast(int sock, const char* group) {
    return multicastMembership(sock, group, IP_DROP_MEMBERSHIP);
}

int Sock_SetMulticastTtl(int sock) {
    // A TTL of 1 keeps the datagrams on the local network, because routers do not pass them on.
    unsigned char ttl = 1;
    return setsockopt(sock, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
}

int Sock_SetBroadcast(int sock) {
    int on = 1;
    return setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

// A size of 0 or less leaves that direction's buffer as it is.
void Sock_SetBufferSizes(int sock, int sendBytes, int receiveBytes) {
    if (sendBytes > 0)
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes);
    if (receiveBytes > 0)
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
}

// Splits in place, so the parts point into text and are valid only as long as it is. Empty parts
// count: a,,b gives three parts, and with maxParts 2 it gives a and ,b.
int Text_Split(char* text, char** parts, int maxParts, char separator) {
    if (!text || !*text || maxParts <= 0)
        return 0;
    int count = 0;
    char* p = text;
    parts[count++] = p;
    while (*p && count < maxParts) {
        if (*p == separator) {
            *p = '\0';
            parts[count++] = p + 1;
        }
        ++p;
    }
    // The last part keeps any further separators when more parts were found than fit.
    return count;
}

// The format receives exactly one string, so it may hold a single %s and no other conversion.
// Longer results are cut to size - 1 characters and still terminated.
void Text_CopyBounded(char* field, size_t size, const char* format, const char* text) {
    if (!field || size == 0)
        return;
    snprintf(field, size, format ? format : "%s", text ? text : "");
}

void Text_FromField(char* out, size_t outSize, const char* field, size_t fieldSize) {
    if (!out || outSize == 0)
        return;
    // A full field may lack a terminator, so the search stops at fieldSize. Sixteen characters
    // copied into a 16-byte buffer are cut to 15.
    size_t n = strnlen(field, fieldSize);
    if (n >= outSize)
        n = outSize - 1;
    memcpy(out, field, n);
    out[n] = '\0';
}

void Text_AddressOf(const sockaddr_in& a, char* ip, size_t size) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    Text_CopyBounded(ip, size, "%s", text);
}

bool Sock_SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    // Both sides are in network byte order, so they compare without conversion.
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

sockaddr_in Sock_Address(const char* ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (ip)
        inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}
