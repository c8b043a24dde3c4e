/*
 * Creates, binds, reads and writes IPv4 sockets for the usage environment. Both setup functions go
 * through setupSocket, which closes a half-prepared socket again and returns -1. The cause of a
 * failure stays in errno, and getErrno translates it into a Winsock number, so it has to be asked
 * before another call changes errno. Ports travel in network order from Port into the socket
 * addresses.
 */
#include "GroupsockHelper.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

in_addr_t ReceivingInterfaceAddr = INADDR_ANY;

int UsageEnvironment::getErrno() const {
    return winsockErrorFromErrno(errno);
}

int winsockErrorFromErrno(int errnum) {
    switch (errnum) {
    case 0:
        return 0;
    case EWOULDBLOCK:
    // A non-blocking connect under way gives EINPROGRESS here but the would-block error in
    // Winsock, so both share one number.
    case EINPROGRESS:
        return 10035;
    case EALREADY:
        return 10037;
    case EINVAL:
        return 10022;
    case EMSGSIZE:
        return 10040;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
    // Winsock has no broken-pipe error; writing to a closed connection counts as a reset.
    case EPIPE:
        return 10054;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTUNREACH:
        return 10065;
    case EBADF:
        return 10009;
    case EACCES:
        return 10013;
    case EMFILE:
        return 10024;
    default:
        // Other numbers are shifted by 10000, so EINTR, 4 on Linux, becomes 10004.
        return 10000 + errnum;
    }
}

namespace {

int bindIfAsked(int sock, Port port, bool always) {
    // A stream socket without a port is left for the system to bind when it connects. A datagram
    // socket is bound even for port 0, so that it has a port to receive on from the start.
    if (!always && port.num() == 0)
        return 0;
    sockaddr_in name{};
    name.sin_family = AF_INET;
    // No htons here: Port already holds network order.
    name.sin_port = port.num();
    name.sin_addr.s_addr = ReceivingInterfaceAddr;
    return bind(sock, reinterpret_cast<sockaddr*>(&name), sizeof(name));
}

int setupSocket(int type, Port port, bool alwaysBind, bool nonBlocking) {
    const int sock = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    const int reuse = 1;
    // Has to come before bind to take effect. It lets a port be bound again while old connections
    // on it are still in TIME_WAIT.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    if (bindIfAsked(sock, port, alwaysBind) != 0 || (nonBlocking && !makeSocketNonBlocking(sock))) {
        // close may change errno, and the caller needs the error of the step that failed.
        const int saved = errno;
        close(sock);
        errno = saved;
        return -1;
    }
    return sock;
}

} // namespace

int setupStreamSocket(UsageEnvironment&, Port port, bool makeNonBlocking) {
    return setupSocket(SOCK_STREAM, port, false, makeNonBlocking);
}

int setupDatagramSocket(UsageEnvironment&, Port port) {
    return setupSocket(SOCK_DGRAM, port, true, false);
}

bool makeSocketNonBlocking(int sock) {
    // The present flags are read first so that only O_NONBLOCK changes; F_SETFL replaces the whole
    // set.
    const int flags = fcntl(sock, F_GETFL, 0);
    return flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool makeSocketBlocking(int sock) {
    const int flags = fcntl(sock, F_GETFL, 0);
    return flags >= 0 && fcntl(sock, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int readSocket(UsageEnvironment&, int socket, unsigned char* buffer, unsigned bufferSize,
               struct sockaddr_in& fromAddress) {
    socklen_t len = sizeof(fromAddress);
    // MSG_DONTWAIT keeps this read from blocking even on a blocking socket, such as one from
    // setupDatagramSocket.
    const ssize_t n =
        recvfrom(socket, buffer, bufferSize, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&fromAddress), &len);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    // recvfrom gives 0 both for a closed stream and for an empty datagram, so the socket's type
    // has to decide.
    if (n == 0) {
        int type = 0;
        socklen_t typeLen = sizeof(type);
        // The orderly close of a stream peer; an empty datagram is just that.
        if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0 && type == SOCK_STREAM)
            return -1;
    }
    return int(n);
}

bool writeSocket(UsageEnvironment&, int socket, struct in_addr address, portNumBits portNum,
                 const unsigned char* buffer, unsigned bufferSize) {
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_addr = address;
    dest.sin_port = portNum;
    const ssize_t n =
        sendto(socket, buffer, bufferSize, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&dest), sizeof(dest));
    // An error (-1) and a partial send both come out as false.
    return n == ssize_t(bufferSize);
}

bool getSourcePort(UsageEnvironment&, int socket, Port& port) {
    sockaddr_in name{};
    socklen_t len = sizeof(name);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&name), &len) != 0 || name.sin_family != AF_INET)
        return false;
    // Port's constructor swaps from host order, so the network-order value is turned back first.
    port = Port(ntohs(name.sin_port));
    return true;
}

unsigned getReceiveBufferSize(UsageEnvironment&, int socket) {
    int size = 0;
    socklen_t len = sizeof(size);
    // 0 stands for a failed query.
    if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, &len) != 0)
        return 0;
    return unsigned(size);
}

unsigned setReceiveBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize) {
    const int size = int(requestedSize);
    // The result is not checked, because the size is read back anyway. Linux doubles what it is
    // asked for: 65536 reads back as 131072 if the system's limit allows it.
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    return getReceiveBufferSize(env, socket);
}
