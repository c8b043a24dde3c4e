// Implements a client TCP connection over one non-blocking socket. openConnection() creates the
// socket and starts the connect, which may finish later; the caller then waits with
// waitConnected() or watches the socket itself. Reads and writes go straight to the socket, and
// disconnect() releases it, after which the object can be opened again.
#define LOG_TAG "Connection0"
#include "vantor/Connection0.h"

#include "vantor/log.h"

#include "GroupsockHelper.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

namespace vantor {

Connection0::Connection0(const sp<MyUsageEnvironment>& env, const char* remoteAddress, uint16_t remotePort, uint32_t id)
    : Connection(remoteAddress, remotePort, id), mEnv(env) {}

Connection0::~Connection0() {
    // Has to come before mEnv is cleared, because releasing the socket goes through the
    // environment.
    disconnect();
    mEnv.clear();
}

void Connection0::disconnect() {
    closeSockets(*mEnv);
}

// Returns 1 when connected at once or already open, 0 while the connect is under way, and -1 on
// failure, with the socket released again.
int Connection0::openConnection(uint16_t localPort) {
    if (mInputSocket >= 0) {
        VLOGI("id: %d, Connection0 had opened.", mId);
        return 1;
    }
    // Both members get the same descriptor, which closeSockets() detects so as to release it once.
    mInputSocket = mOutputSocket = setupStreamSocket(*mEnv, Port(localPort), true);
    if (mInputSocket < 0) {
        disconnect();
        return -1;
    }
    ignoreSigPipeOnSocket0(mInputSocket);
    const int r = connectToServer(mInputSocket);
    if (r < 0) {
        disconnect();
        return -1;
    }
    return r;
}

int Connection0::connectToServer(int sock) {
    // Only dotted IPv4 text: a host name would need a blocking lookup on the scheduler thread.
    NetAddressList addresses(mRemoteAddress);
    if (addresses.numAddresses() == 0) {
        VLOGE("id: %d, Failed to find network address for \"%s\"", mId, mRemoteAddress);
        return -1;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(mRemotePort);
    memcpy(&remote.sin_addr.s_addr, addresses.firstAddress(), 4);
    if (connect(sock, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0)
        return 1;
    // Fetched before anything is logged, since later calls could change the error.
    const int err = mEnv->getErrno();
    // This value counts as a connect still in progress, not as a failure; its outcome must be
    // asked for once the socket turns writable.
    if (err == 10035)
        return 0;
    VLOGE("id: %d, connect failed(%d)", mId, err);
    return -1;
}

int Connection0::readData(void* buffer, uint32_t length, int) {
    sockaddr_in from{};
    return readFromSocket(*mEnv, buffer, length, from);
}

int Connection0::readData(void* buffer, uint32_t length, sockaddr_in& sender, int) {
    return readFromSocket(*mEnv, buffer, length, sender);
}

int Connection0::writeData(const void* buffer, uint32_t length, int) {
    if (buffer == nullptr || mOutputSocket < 0)
        return -1;
    // The socket may accept only part of the data, so the result can be less than length and the
    // caller has to compare.
    const ssize_t n = send(mOutputSocket, buffer, length, MSG_NOSIGNAL);
    return n < 0 ? -1 : int(n);
}

// A stream has one fixed peer, so a write to a given address is refused.
int Connection0::writeData(const char*, uint16_t, const void*, uint32_t, int) {
    return -1;
}

int Connection0::waitConnected(int timeoutMs) {
    if (mInputSocket < 0)
        return -1;
    return connectionHandle(mInputSocket, timeoutMs);
}

int Connection0::waitData(int timeoutMs) {
    if (mInputSocket < 0)
        return -1;
    return waitData0(mInputSocket, timeoutMs);
}

int Connection0::setOption(int, int) {
    return 0;
}

int Connection0::getOption(int, int&) {
    return 0;
}

uint16_t Connection0::getLocalPort() {
    Port port(0);
    if (mInputSocket < 0 || !getSourcePort(*mEnv, mInputSocket, port))
        return 0;
    // The port arrives in network byte order. A result of 0 means that no local port is known.
    return ntohs(port.num());
}

} // namespace vantor
