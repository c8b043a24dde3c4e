#define LOG_TAG "NetEnvironment"
#include "vantor/NetEnvironment.h"

#include "vantor/AddressSetting.h"
#include "vantor/Connection.h"
#include "vantor/Timers.h"
#include "vantor/TunlService.h"
#include "vantor/TunlUtils.h"
#include "vantor/log.h"

#include <arpa/inet.h>
#include <string.h>
#include <sys/random.h>

namespace vantor {

namespace {

constexpr size_t kReplyMin = 24;
constexpr size_t kReceiveSize = 128;

AddressSetting gNameserver(nullptr, 53);
AddressSetting gProbeServer("8.8.4.4", 28678);

bool validAddress(const char* text) {
    return text != nullptr && strlen(text) <= 15 && is_ipv4_address(text);
}

} // namespace

namespace {

unsigned randomSeed() {
    unsigned seed = 0;
    if (getrandom(&seed, sizeof(seed), 0) != ssize_t(sizeof(seed)))
        seed = unsigned(systemTime(SYSTEM_TIME_MONOTONIC));
    return seed;
}

} // namespace

NetEnvironment::NetEnvironment(TunlService* service, uint32_t id) : mService(service), mId(id), mRandom(randomSeed()) {}

NetEnvironment::NetEnvironment(const sp<MyUsageEnvironment>& env, uint32_t id)
    : mEnv(env), mId(id), mRandom(randomSeed()) {}

NetEnvironment::~NetEnvironment() {
    endProbe();
}

void NetEnvironment::setNameserver(const char* text) {
    gNameserver.setAddress(text);
}

int NetEnvironment::getNameserver(char* buffer, size_t length) {
    return gNameserver.getAddress(buffer, length);
}

void NetEnvironment::setFallbackServer(const char* address) {
    gProbeServer.setAddress(address);
}

void NetEnvironment::setProbePort(uint16_t port) {
    gProbeServer.setPort(port);
}

sp<MyUsageEnvironment> NetEnvironment::env() const {
    return mService != nullptr ? mService->envir() : mEnv;
}

void NetEnvironment::start() {
    mStarted = true;
}

void NetEnvironment::stop() {
    if (!mStarted)
        return;
    mStarted = false;
    endProbe();
}

void NetEnvironment::setNetworkType(int type, bool mayPunch) {
    mNetworkType = type;
    mMayPunch = mayPunch;
}

int NetEnvironment::setNetState(uint32_t bits, int on) {
    if (on == 1)
        mNetState |= bits;
    else
        mNetState &= ~bits;
    return 0;
}

void NetEnvironment::setLocalIP(const char* address) {
    Mutex::Autolock l(mAddressLock);
    if (!validAddress(address)) {
        mHaveLocalIP = false;
        return;
    }
    copyText(mLocalIP, sizeof(mLocalIP), address);
    mHaveLocalIP = true;
}

bool NetEnvironment::getLocalIP(char* buffer, size_t length) {
    Mutex::Autolock l(mAddressLock);
    if (buffer != nullptr && length > 0)
        copyText(buffer, length, mLocalIP);
    return mHaveLocalIP;
}

void NetEnvironment::getExtIP(char* buffer, size_t length) {
    Mutex::Autolock l(mAddressLock);
    if (buffer != nullptr && length > 0)
        copyText(buffer, length, mExtIP);
}

void NetEnvironment::endProbe() {
    const sp<MyUsageEnvironment> e = env();
    if (mProbeTimer != nullptr && e != nullptr)
        e->taskScheduler().unscheduleDelayedTask(mProbeTimer);
    mProbeTimer = nullptr;
    if (mProbe != nullptr) {
        mProbe->disconnect();
        mProbe.clear();
    }
}

void NetEnvironment::networkChanged() {
    endProbe();
    requestExtIP();
}

int NetEnvironment::requestExtIP() {
    const int r = openConnectionTask();
    if (r < 0)
        return -1;
    nextNetFlow();
    return 0;
}

int NetEnvironment::openConnectionTask() {
    const sp<MyUsageEnvironment> e = env();
    sp<Connection1> probe = new Connection1(e, mId);
    const int r = probe->openConnection(0);
    if (r < 0) {
        VLOGD("id: %d, openConnection: %d", mId, r);
        return r;
    }
    if (mProbe != nullptr)
        mProbe->disconnect();
    mProbe = probe;
    e->taskScheduler().setBackgroundHandling(probe->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION,
                                             incomingDataHandler, this);
    return 0;
}

void NetEnvironment::nextNetFlow() {
    doExtIPRequest();
    mLeftMs = kProbeRunMs;
    mHaveExtIP = false;
    env()->taskScheduler().rescheduleDelayedTask(mProbeTimer, kRetryUs, retryHandler, this);
}

void NetEnvironment::doExtIPRequest() {
    if (mProbe == nullptr)
        return;
    const uint32_t number = 0x36000u + uint32_t(mRandom() % 128);
    const uint8_t request[8] = {
        uint8_t(kRequestType), uint8_t(kRequestType >> 8), 4, 0, uint8_t(number), uint8_t(number >> 8),
        uint8_t(number >> 16), uint8_t(number >> 24)};
    char server[16] = {};
    uint16_t port;
    if (mService == nullptr || mService->getOneOfBrin(server, sizeof(server)) != 0 || !validAddress(server)) {
        if (mLeftMs > kFallbackFromMs || gProbeServer.getAddress(server, sizeof(server)) != 0)
            return;
    }
    port = gProbeServer.getPort();
    copyText(mAskedServer, sizeof(mAskedServer), server);
    mProbe->writeData(server, port, request, sizeof(request), 0);
}

void NetEnvironment::retryHandler(void* clientData) {
    static_cast<NetEnvironment*>(clientData)->retry();
}

void NetEnvironment::retry() {
    if (mLeftMs <= 0) {
        env()->taskScheduler().unscheduleDelayedTask(mProbeTimer);
        return;
    }
    if (mHaveExtIP)
        return;
    doExtIPRequest();
    mLeftMs -= kProbeStepMs;
    env()->taskScheduler().rescheduleDelayedTask(mProbeTimer, kRetryUs, retryHandler, this);
}

void NetEnvironment::incomingDataHandler(void* clientData, int) {
    static_cast<NetEnvironment*>(clientData)->incomingData();
}

void NetEnvironment::incomingData() {
    if (mProbe == nullptr)
        return;
    uint8_t buf[kReceiveSize];
    sockaddr_in sender{};
    const int n = mProbe->readData(buf, sizeof(buf), sender, 0);
    if (n <= 0) {
        if (n < 0)
            endProbe();
        return;
    }
    onProbeReply(buf, size_t(n), sender);
}

void NetEnvironment::onProbeReply(const uint8_t* data, size_t length, const sockaddr_in& sender) {
    // Only a whole reply from the server asked counts.
    in_addr asked{};
    const uint16_t port = gProbeServer.getPort();
    if (length < kReplyMin || uint16_t(data[0] | data[1] << 8) != kReplyType || mHaveExtIP ||
        inet_pton(AF_INET, mAskedServer, &asked) != 1 || sender.sin_addr.s_addr != asked.s_addr ||
        ntohs(sender.sin_port) != port)
        return;
    char address[17] = {};
    memcpy(address, data + 8, 16);
    if (!validAddress(address))
        return;
    {
        Mutex::Autolock l(mAddressLock);
        copyText(mExtIP, sizeof(mExtIP), address);
    }
    mHaveExtIP = true;
    env()->taskScheduler().unscheduleDelayedTask(mProbeTimer);
}

} // namespace vantor

extern "C" int have_nameserver(char* buffer, size_t length) {
    return vantor::NetEnvironment::getNameserver(buffer, length);
}
