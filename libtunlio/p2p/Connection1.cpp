// Sends and receives datagrams over one UDP socket, either to the peer named at construction or to
// an address given with each write. openConnection creates the socket and resolves the peer; reads
// and waits then use the input side and writes the output side. Since UDP has no handshake,
// waitConnected reports success at once.
#define LOG_TAG "Connection1"
#include "vantor/Connection1.h"

#include "vantor/SctCarrier.h"
#include "vantor/log.h"

#include "GroupsockHelper.h"

#include <string.h>

namespace vantor {

Connection1::Connection1(const sp<MyUsageEnvironment>& env, const char* remoteAddress, uint16_t remotePort, uint32_t id)
    : Connection(remoteAddress, remotePort, id), mEnv(env) {}

Connection1::Connection1(const sp<MyUsageEnvironment>& env, uint32_t id) : Connection(id), mEnv(env) {}

// disconnect needs mEnv to close the sockets, so the reference is dropped only afterwards.
Connection1::~Connection1() {
    disconnect();
    mEnv.clear();
}

void Connection1::disconnect() {
    // Closed earlier, an SCT carrier's number could go to a new socket that SCT would then use.
    closeSockets(*mEnv, mSctCarrier ? sct_close_udp_when_unused : nullptr);
    mLocalPort = 0;
}

// Returns 1 when the socket is already open, 0 when it was opened now and -1 when none could be
// created. A peer that is missing or does not resolve still gives 0, because the socket can
// receive and can write to explicit addresses.
int Connection1::openConnection(uint16_t localPort) {
    if (mInputSocket >= 0)
        return 1;
    mInputSocket = mOutputSocket = setupDatagramSocket(*mEnv, Port(localPort));
    if (mInputSocket < 0) {
        disconnect();
        return -1;
    }
    makeSocketNonBlocking(mInputSocket);
    ignoreSigPipeOnSocket0(mInputSocket);
    Port bound(0);
    if (getSourcePort(*mEnv, mInputSocket, bound))
        mLocalPort = ntohs(bound.num());
    if (mRemoteAddress[0] == '\0' || mRemotePort == 0)
        return 0;
    NetAddressList addresses(mRemoteAddress);
    if (addresses.numAddresses() == 0) {
        VLOGE("id: %d, Failed to find network address for \"%s\"", mId, mRemoteAddress);
        return 0;
    }
    memcpy(&mRemoteIPv4, addresses.firstAddress(), 4);
    return 0;
}

int Connection1::readData(void* buffer, uint32_t length, int) {
    sockaddr_in from{};
    return readFromSocket(*mEnv, buffer, length, from);
}

int Connection1::readData(void* buffer, uint32_t length, sockaddr_in& sender, int) {
    return readFromSocket(*mEnv, buffer, length, sender);
}

int Connection1::writeData(const void* buffer, uint32_t length, int) {
    // An unresolved or missing peer gets nothing (the unresolved value is the broadcast address).
    if (buffer == nullptr || mOutputSocket < 0 || mRemoteIPv4 == 0xFFFFFFFFu || mRemotePort == 0)
        return -1;
    in_addr to;
    to.s_addr = mRemoteIPv4;
    const bool ok =
        writeSocket(*mEnv, mOutputSocket, to, htons(mRemotePort), static_cast<const unsigned char*>(buffer), length);
    return ok ? int(length) : -1;
}

// The address must pass is_ipv4_address, so a host name is refused with -1 and not looked up here.
int Connection1::writeData(const char* address, uint16_t port, const void* buffer, uint32_t length, int) {
    if (buffer == nullptr || mOutputSocket < 0 || port == 0 || is_ipv4_address(address) <= 0)
        return -1;
    NetAddressList addresses(address);
    in_addr to;
    memcpy(&to.s_addr, addresses.firstAddress(), 4);
    const bool ok =
        writeSocket(*mEnv, mOutputSocket, to, htons(port), static_cast<const unsigned char*>(buffer), length);
    return ok ? int(length) : -1;
}

int Connection1::waitConnected(int) {
    return 0;
}

int Connection1::waitData(int timeoutMs) {
    return waitData0(mInputSocket, timeoutMs);
}

int Connection1::setOption(int, int) {
    return 0;
}

int Connection1::getOption(int, int&) {
    return 0;
}

uint16_t Connection1::getLocalPort() {
    return mLocalPort;
}

// Hands the descriptor to the caller, who must close it. With both fields at -1 later writes
// return -1, and openConnection would create a new socket.
int Connection1::outOfControl() {
    const int sock = mInputSocket;
    mInputSocket = -1;
    mOutputSocket = -1;
    return sock;
}

} // namespace vantor
