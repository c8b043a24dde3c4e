#define LOG_TAG "TunlLBSHandler"
#include "vantor/TunlLBSHandler.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/Connection.h"
#include "vantor/Mutex.h"
#include "vantor/TunlCipher.h"
#include "vantor/TunlService.h"
#include "vantor/TunlTypes.h"
#include "vantor/TunlUtils.h"
#include "vantor/VLooper.h"
#include "vantor/VString.h"
#include "vantor/log.h"

#include <stdlib.h>
#include <string.h>

namespace vantor {

namespace {

constexpr uint16_t kRequestType = 3;
constexpr uint16_t kReplyType = 4;
constexpr uint32_t kFrameHeader = 4;
constexpr uint32_t kBodyHeader = 8;
constexpr uint32_t kMinFrame = kFrameHeader + kBodyHeader;

Mutex gSettingsLock;
char gHost[64] = "lbs.vantor-tunl.net";
uint16_t gPort = TunlLBSHandler::kDefaultPort;
uint8_t gKey[64] = "quondam-5a3c9e1b7d2f04";
size_t gKeyLength = 22;

uint16_t readLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

TunlLBSHandler::TunlLBSHandler(TunlService* service, uint32_t id) : TunlLBSHandler(nullptr, nullptr, id) {
    mService = service;
}

TunlLBSHandler::TunlLBSHandler(const sp<MyUsageEnvironment>& env, const sp<IDNSResolver>& resolver, uint32_t id)
    : IParser(kBufferSize), mEnv(env), mResolver(resolver), mId(id) {
    Mutex::Autolock l(gSettingsLock);
    mPort = gPort;
    copyText(mHost, sizeof(mHost), gHost);
    memcpy(mKey, gKey, gKeyLength);
    mKeyLength = gKeyLength;
}

TunlLBSHandler::~TunlLBSHandler() {
    if (mStarted)
        stop();
}

void TunlLBSHandler::setServerHost(const char* host) {
    Mutex::Autolock l(gSettingsLock);
    copyText(gHost, sizeof(gHost), host);
}

void TunlLBSHandler::setServerPort(uint16_t port) {
    Mutex::Autolock l(gSettingsLock);
    gPort = port;
}

void TunlLBSHandler::setCipherKey(const uint8_t* key, size_t length) {
    if (key == nullptr || length == 0 || length > sizeof(gKey))
        return;
    Mutex::Autolock l(gSettingsLock);
    memcpy(gKey, key, length);
    gKeyLength = length;
}

void TunlLBSHandler::setClock(std::function<int64_t()> clock) {
    mClock = std::move(clock);
}

sp<MyUsageEnvironment> TunlLBSHandler::env() const {
    return mService != nullptr ? mService->envir() : mEnv;
}

sp<IDNSResolver> TunlLBSHandler::resolver() const {
    return mService != nullptr ? mService->getDNSResolver() : mResolver;
}

int64_t TunlLBSHandler::nowUs() const {
    return mClock ? mClock() : VLooper::GetNowUs();
}

void TunlLBSHandler::start() {
    if (mStarted)
        return;
    mStarted = true;
    if (!is_ipv4_address(mServerAddress))
        doDns(mHost);
}

void TunlLBSHandler::stop() {
    if (!mStarted)
        return;
    mStarted = false;
    stopTasks();
}

void TunlLBSHandler::stopTasks() {
    if (mConnector != nullptr) {
        mConnector->closeConnection();
        mConnector.clear();
    }
    dropConnection();
    mWaiting.clear();
    mSent.clear();
    cancelCheck();
}

int TunlLBSHandler::setRemoteAddr(const char* address, uint16_t port) {
    if (address == nullptr || !is_ipv4_address(address))
        return -1;
    copyText(mServerAddress, sizeof(mServerAddress), address);
    mPort = port;
    // A given address needs no resolution: without this no connection would ever be opened.
    mDnsState = 2;
    return 0;
}

void TunlLBSHandler::dropConnection() {
    if (mConnection == nullptr)
        return;
    mConnection->disconnect();
    mConnection.clear();
}

void TunlLBSHandler::cancelCheck() {
    const sp<MyUsageEnvironment> e = env();
    if (mCheckTimer != nullptr && e != nullptr)
        e->taskScheduler().unscheduleDelayedTask(mCheckTimer);
    mCheckTimer = nullptr;
}

void TunlLBSHandler::complete(const sp<DeviceTask>& task, int result) {
    task->postTaskDone(env(), result);
}

void TunlLBSHandler::doTask(const sp<DeviceTask>& task, int) {
    doTask1(task);
}

int TunlLBSHandler::doTask1(const sp<DeviceTask>& task) {
    if (!mStarted || task == nullptr)
        return -1;
    const sp<TunlDevice>& device = task->getTunlDevice();
    device->setNonBrinSvrInfo();
    const Utf8String gid(device->getGid());
    if (mConnection == nullptr) {
        mWaiting.replaceValueFor(gid, task);
        if (mDnsState == 2 && is_ipv4_address(mServerAddress))
            openConnectionTask();
        else if (mDnsState == 0)
            doDns(mHost);
        return 0;
    }
    if (!mSent.isEmpty()) {
        mWaiting.replaceValueFor(gid, task);
        return 0;
    }
    const sp<VBuffer> frame = packet(device->getGid(), 1);
    task->setStartTime(nowUs());
    mSent.replaceValueFor(gid, task);
    mConnection->writeData(frame->data(), uint32_t(frame->size()), 0);
    return 0;
}

void TunlLBSHandler::doDns(const char* host) {
    sp<TunlLBSHandler> self = this;
    sp<DomainTask> task =
        new DomainTask(0, host, nullptr, [self](int result, sp<DomainTask>& t) { self->onDnsDone(result, t); });
    mDnsState = 1;
    const sp<IDNSResolver> r = resolver();
    if (r == nullptr) {
        onDnsDone(-1, task);
        return;
    }
    r->doDNS(task);
}

void TunlLBSHandler::onDnsDone(int result, const sp<DomainTask>& task) {
    if (result == 0) {
        copyText(mServerAddress, sizeof(mServerAddress), task->getAddress());
        mDnsState = 2;
        if (!mWaiting.isEmpty())
            openConnectionTask();
        return;
    }
    mDnsState = 0;
    onConnectFailed(result == -4 ? kErrNoNetwork : kErrLbsDns);
}

void TunlLBSHandler::openConnectionTask() {
    if (mConnector != nullptr)
        return;
    mConnector = new Connection0Handler(env(), mId);
    sp<TunlLBSHandler> self = this;
    sp<Connection0Task> task = new Connection0Task(
        self, [self](int result, sp<Connection0Task>& t) { self->onConnected(result, t->getConnection0()); });
    mConnector->openConnection(task, mServerAddress, mPort);
}

void TunlLBSHandler::onConnected(int result, const sp<Connection0>& connection) {
    cancelCheck();
    if (!mStarted)
        return;
    const sp<MyUsageEnvironment> e = env();
    if (result == 0 && connection != nullptr) {
        mConnection = connection;
        resetDataBuffer();
        e->taskScheduler().setBackgroundHandling(connection->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION,
                                                 incomingDataHandler, this);
        if (!mWaiting.isEmpty())
            pickNextTask();
        mCheckTimer = e->taskScheduler().scheduleDelayedTask(kFirstCheckUs, checkTaskHandler, this);
        return;
    }
    const int error = e->getErrno();
    VLOGD("id: %d, onConnected: %d, errno: %d", mId, result, error);
    if (mConnector != nullptr) {
        mConnector->closeConnection();
        mConnector.clear();
    }
    onConnectFailed(result > 0 ? -result : -error);
}

void TunlLBSHandler::onConnectFailed(int code) {
    for (auto* table : {&mSent, &mWaiting}) {
        for (size_t i = 0; i < table->size(); ++i) {
            const sp<DeviceTask> task = table->valueAt(i);
            task->getTunlDevice()->setHaveLbs(false);
            task->getTunlDevice()->setErrCode(code);
            complete(task, -1);
        }
        table->clear();
    }
}

void TunlLBSHandler::pickNextTask() {
    if (mWaiting.isEmpty())
        return;
    const sp<DeviceTask> task = mWaiting.valueAt(0);
    mWaiting.removeItemsAt(0);
    doTask1(task);
}

sp<VBuffer> TunlLBSHandler::packet(const char* gid, uint16_t value) {
    const size_t n = strnlen(gid, 64);
    const size_t total = n + kMinFrame;
    sp<VBuffer> frame = new VBuffer(total);
    uint8_t* p = frame->data();
    p[0] = uint8_t(total);
    p[1] = uint8_t(total >> 8);
    p[2] = uint8_t(total >> 16);
    p[3] = uint8_t(total >> 24);
    uint8_t body[kBodyHeader + 64];
    writeLE16(body, kRequestType);
    writeLE16(body + 2, 0);
    writeLE16(body + 4, uint16_t(n + 2));
    writeLE16(body + 6, value);
    memcpy(body + kBodyHeader, gid, n);
    decipher(body, p + kFrameHeader, n + kBodyHeader);
    return frame;
}

void TunlLBSHandler::decipher(const uint8_t* input, uint8_t* output, size_t length) const {
    rc4_state state;
    rc4_init(&state, mKey, mKeyLength);
    rc4_crypt(&state, input, output, length);
}

void TunlLBSHandler::incomingDataHandler(void* clientData, int) {
    static_cast<TunlLBSHandler*>(clientData)->incomingData();
}

void TunlLBSHandler::incomingData() {
    if (mConnection == nullptr)
        return;
    if (freeBytes() == 0 || freeBytes() > kBufferSize)
        resetDataBuffer();
    const int n = mConnection->readData(getDataBuffer() + usedBytes(), freeBytes(), 0);
    if (n > 0) {
        sp<TunlLBSHandler> self = this; // a reply may complete tasks whose owners let go of us
        handleDataBytes(n);
        return;
    }
    if (n == 0)
        return; // nothing waiting
    dropConnection();
    if (mConnector != nullptr) {
        mConnector->closeConnection();
        mConnector.clear();
    }
}

int TunlLBSHandler::handling(uint32_t& offset, uint32_t& length) {
    while (length >= kMinFrame) {
        const uint32_t frameLength = readLE32(mBuffer + offset);
        if (frameLength >= kBufferSize || frameLength < kMinFrame) {
            VLOGE("invalid packet: %d", int(frameLength));
            resetDataBuffer();
            return -1;
        }
        if (length < frameLength)
            break;
        if (onParse(mBuffer + offset, frameLength) != 0)
            break;
        offset += frameLength;
        length -= frameLength;
    }
    return 0;
}

int TunlLBSHandler::onParse(const uint8_t* frame, uint32_t length) {
    uint8_t body[kBufferSize];
    const uint32_t bodyLength = length - kFrameHeader;
    decipher(frame + kFrameHeader, body, bodyLength);
    if (readLE16(body) != kReplyType)
        return 0;
    mRebuilds = 0;
    const uint16_t status = readLE16(body + 2);
    const uint16_t fieldLength = readLE16(body + 4);
    if (fieldLength < 2 || kBodyHeader + fieldLength - 2u > bodyLength) {
        VLOGE("id: %d, invalid packet: %d", mId, int(fieldLength));
        pickNextTask();
        return 0;
    }
    Vector<VString> fields;
    splitString(VString(reinterpret_cast<const char*>(body + kBodyHeader), fieldLength - 2u), ":", fields);
    if (!fields.isEmpty()) {
        const Utf8String gid(fields[0].c_str());
        const ssize_t i = mSent.indexOfKey(gid);
        if (i < 0) {
            VLOGD("id: %d, task not found", mId);
        } else {
            const sp<DeviceTask> task = mSent.valueAt(size_t(i));
            mSent.removeItemsAt(size_t(i));
            const sp<TunlDevice>& device = task->getTunlDevice();
            device->setHaveLbs(true);
            if (status == 0 && fields.size() >= 3) {
                sp<BrinSvrInfo> info = new BrinSvrInfo;
                info->setParams(fields[1].c_str(), uint16_t(atoi(fields[2].c_str())), BrinSvrInfo::kDefaultUdpPort);
                device->setBrinSvrInfo(true, info);
                complete(task, 0);
            } else {
                device->setErrCode(kErrDeviceNotFound);
                complete(task, -1);
            }
        }
    }
    pickNextTask();
    return 0;
}

void TunlLBSHandler::checkTaskHandler(void* clientData) {
    static_cast<TunlLBSHandler*>(clientData)->checkTasks();
}

void TunlLBSHandler::checkTasks() {
    int64_t timeout = kReplyTimeoutUs << (mRebuilds < 3 ? mRebuilds : 3);
    if (timeout > kMaxReplyTimeoutUs)
        timeout = kMaxReplyTimeoutUs;
    const int64_t now = nowUs();
    for (size_t i = 0; i < mSent.size(); ++i) {
        if (now - mSent.valueAt(i)->getStartTime() <= timeout)
            continue;
        VLOGD("id: %d, no reply, reconnecting", mId);
        for (size_t k = 0; k < mSent.size(); ++k)
            mWaiting.replaceValueFor(mSent.keyAt(k), mSent.valueAt(k));
        mSent.clear();
        if (mConnector != nullptr) {
            mConnector->closeConnection();
            mConnector.clear();
        }
        dropConnection();
        cancelCheck();
        ++mRebuilds;
        openConnectionTask();
        return;
    }
    env()->taskScheduler().rescheduleDelayedTask(mCheckTimer, kCheckIntervalUs, checkTaskHandler, this);
}

} // namespace vantor
