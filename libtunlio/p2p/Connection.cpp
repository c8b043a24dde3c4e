// Keeps the socket pair and remote address shared by connection classes, and offers free functions
// that wait on a socket or read its connect result. The waits all go through pollOne(), and
// connect errors come back as Winsock-style numbers.
#define LOG_TAG "Connection"
#include "vantor/Connection.h"

#include "vantor/MyUsageEnvironment.h"
#include "vantor/SocketPair.h"
#include "vantor/TunlUtils.h"
#include "vantor/log.h"

#include "GroupsockHelper.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor {

Connection::Connection(const char* remoteAddress, uint16_t remotePort, uint32_t id) : mId(id), mRemotePort(remotePort) {
    copyText(mRemoteAddress, sizeof(mRemoteAddress), remoteAddress);
}

Connection::Connection(uint32_t id) : mId(id) {}

void Connection::closeSockets(MyUsageEnvironment& env, void (*close)(int)) {
    // One descriptor may serve both directions; it is then released once, as a second close could
    // hit a number already reused. Setting both to -1 makes another call harmless.
    if (mOutputSocket >= 0 && mOutputSocket != mInputSocket)
        env.releaseSocket(mOutputSocket, close);
    if (mInputSocket >= 0)
        env.releaseSocket(mInputSocket, close);
    mInputSocket = -1;
    mOutputSocket = -1;
}

int Connection::readFromSocket(MyUsageEnvironment& env, void* buffer, uint32_t length, sockaddr_in& sender) {
    if (mInputSocket < 0 || buffer == nullptr)
        return -1;
    return readSocket(env, mInputSocket, static_cast<unsigned char*>(buffer), length, sender);
}

namespace {

// Returns 1 when ready, 0 on timeout and -1 on error. Any negative ms waits without limit, and an
// interrupted poll starts over with the full time.
int pollOne(int sock, short events, int ms) {
    if (sock < 0)
        return -1;
    pollfd p{sock, events, 0};
    int r;
    do {
        r = poll(&p, 1, ms < 0 ? -1 : ms);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace

int canwrite0(int sock, int ms) {
    return pollOne(sock, POLLOUT, ms);
}

int waitData0(int sock, int ms) {
    return pollOne(sock, POLLIN, ms);
}

// A finished connect leaves its outcome in SO_ERROR, where 0 means connected. Reading it also
// resets it.
int connectionHandler0(int sock) {
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    return winsockErrorFromErrno(err);
}

int connectionHandle(int sock, int ms) {
    const int r = pollOne(sock, POLLIN | POLLOUT, ms);
    if (r == 0)
        return -10036;
    if (r < 0) {
        VLOGE("select error, because failed with (errno %d)", errno);
        return -1;
    }
    // poll also reports a failed connect as ready, so readiness alone does not prove success.
    return connectionHandler0(sock) == 0 ? 0 : -1;
}

void ignoreSigPipeOnSocket0(int) {
    // Writes on connection sockets pass MSG_NOSIGNAL, so a closed peer never raises SIGPIPE.
}

int is_ipv4_address(const char* text) {
    in_addr addr;
    return inet_pton(AF_INET, text, &addr) == 1 ? 1 : 0;
}

} // namespace vantor
