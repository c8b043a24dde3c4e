#define LOG_TAG "SctConnection"
#include "vantor/SctConnection.h"

#include "vantor/Sct.h"
#include "vantor/log.h"

#include <unistd.h>

namespace vantor {

namespace {
constexpr int kOptionSendBuffer = 1;
constexpr int kOptionMaxPacket = 3;
constexpr int kPacketSize = 1400;
constexpr int kPayloadPerPacket = 1342; // packet size 1400 less 14 + 44 bytes of headers
// The send window in packets: what the peer's receive window takes at most. It covers a round
// trip of 250 ms at SCT's rate ceiling of 4000 packets a second; the sender itself keeps within
// the room the receiver reports.
constexpr int kSendWindowPackets = 1000;
constexpr int kOptionState = 4;
constexpr int kStateConnected = 31;
constexpr int64_t kCarrierGraceUs = 800000;

} // namespace

SctConnection::SctConnection(const sp<MyUsageEnvironment>& env, const char* remoteAddress, uint16_t remotePort,
                             uint32_t id)
    : Connection(remoteAddress, remotePort, id), mEnv(env), mCarrier(new Connection1(env, id)) {}

SctConnection::SctConnection(const sp<MyUsageEnvironment>& env, const sp<Connection1>& carrier,
                             const char* remoteAddress, uint16_t remotePort, uint32_t id)
    : Connection(remoteAddress, remotePort, id), mEnv(env), mCarrier(carrier) {}

SctConnection::~SctConnection() {
    disconnect();
    mCarrier.clear();
    mEnv.clear();
}

void SctConnection::keepCarrier(sp<RefCounted>&, sp<RefCounted>&) {
    // Nothing to do: the task's reference kept the carrier until now. Whoever lets go of it last
    // hands its socket to the SCT layer (also when the environment stops with the task pending).
}

void SctConnection::disconnect() {
    if (mHandle <= 0)
        return;
    SCTClose(&mHandle);
    mHandle = -1;
    // The SCT workers still send the shutdown over the carrier's socket: keep it a while.
    sp<RefCounted> kept = mCarrier.get();
    sp<RefCounted> none;
    mCarrier.clear();
    mEnv->triggerTask3_l(kCarrierGraceUs, keepCarrier, kept, none);
}

int SctConnection::openConnection(uint16_t localPort) {
    if (mHandle > 0)
        return 1;
    if (mCarrier == nullptr || mCarrier->openConnection(localPort) < 0 || is_ipv4_address(mRemoteAddress) <= 0) {
        if (mCarrier != nullptr)
            mCarrier->disconnect();
        disconnect();
        return -1;
    }
    startup(); // The SCT instance; starting it again is harmless.
    const int handle = SCTOpen();
    if (handle <= 0) {
        VLOGE("id: %d, SCTOpen error: %d", mId, handle);
        mCarrier->disconnect();
        disconnect();
        return -1;
    }
    mHandle = handle;
    SCTSetOption(mHandle, kOptionMaxPacket, kPacketSize);
    SCTSetOption(mHandle, kOptionSendBuffer, kSendWindowPackets * kPayloadPerPacket);
    mCarrier->setSctCarrier();
    const int bound = SCTBind(mHandle, mCarrier->fInputSocketNum());
    if (bound < 0) {
        VLOGE("id: %d, SCTBind error: %d", mId, bound);
        disconnect();
        return -1;
    }
    SCTConnectNoBlock(mHandle, mRemoteAddress, mRemotePort);
    return 0;
}

int SctConnection::readData(void* buffer, uint32_t length, int timeoutMs) {
    const int n = SCTRecvTimeOut(mHandle, static_cast<char*>(buffer), int(length), timeoutMs);
    if (n > 0)
        return n;
    return n == -1 ? 0 : -1;
}

int SctConnection::readData(void*, uint32_t, sockaddr_in&, int) {
    return -2;
}

int SctConnection::writeData(const void* buffer, uint32_t length, int timeoutMs) {
    return SCTSendTimeOut(mHandle, static_cast<const char*>(buffer), int(length), timeoutMs);
}

int SctConnection::writeData(const char*, uint16_t, const void*, uint32_t, int) {
    return -2;
}

int SctConnection::waitConnected(int timeoutMs) {
    int remaining = timeoutMs;
    for (;;) {
        int state = 0;
        if (SCTGetOption(mHandle, kOptionState, &state) != 1)
            return -1;
        if (state == kStateConnected)
            return 0;
        if (state > kStateConnected) {
            VLOGE("id: %d, waitConnected error(%d).", mId, state);
            return -1;
        }
        if (timeoutMs >= 0 && remaining <= 1)
            return -10035;
        const int step = (timeoutMs < 0 || remaining > 20) ? 20 : remaining;
        usleep(useconds_t(step) * 1000);
        remaining -= step;
    }
}

int SctConnection::waitData(int) {
    return mHandle > 0 ? 2 : -1;
}

int SctConnection::setOption(int option, int value) {
    return SCTSetOption(mHandle, option, value) == 1 ? 0 : -1;
}

int SctConnection::getOption(int option, int& value) {
    return SCTGetOption(mHandle, option, &value) == 1 ? 0 : -1;
}

int SctConnection::fInputSocketNum() {
    return mCarrier != nullptr ? mCarrier->fInputSocketNum() : -1;
}

int SctConnection::fOutputSocketNum() {
    return fInputSocketNum();
}

uint16_t SctConnection::getLocalPort() {
    return mCarrier != nullptr ? mCarrier->getLocalPort() : 0;
}

} // namespace vantor
