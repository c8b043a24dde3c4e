// Asks a lookup server for the BrinSvr address of a device and stores the answer in the device's
// record. A task waits in mWaiting until the server is resolved and connected, then goes out as an
// encrypted frame and stays in mSent until onParse matches a reply by gid. doTask1 sends only
// while mSent is empty, so requests go one at a time and each handled reply pulls in the next.
// Host, port and key are process-wide settings copied by the constructor, so they must be set
// before a handler is created.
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
// The frame starts with its total length, unencrypted and counting these four bytes.
constexpr uint32_t kFrameHeader = 4;
// Four 16-bit values: type, status, field length, and a value that the field length includes.
constexpr uint32_t kBodyHeader = 8;

// Guards the settings below between the setters and constructors on different threads.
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
    : TunlServerClient(nullptr, env, id, kBufferSize, LOG_TAG), mResolver(resolver) {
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
    // An unusable key is ignored without notice and the previous one stays in force.
    if (key == nullptr || length == 0 || length > sizeof(gKey))
        return;
    Mutex::Autolock l(gSettingsLock);
    memcpy(gKey, key, length);
    gKeyLength = length;
}

sp<IDNSResolver> TunlLBSHandler::resolver() const {
    return mService != nullptr ? mService->getDNSResolver() : mResolver;
}

// Resolution is skipped if setRemoteAddr has already supplied an address. A second call does
// nothing.
void TunlLBSHandler::start() {
    if (mStarted)
        return;
    mStarted = true;
    if (!is_ipv4_address(mServerAddress))
        resolveServer();
}

void TunlLBSHandler::resolveServer() {
    if (is_ipv4_address(mHost)) {
        // A server set in dotted form is its own address: no name server is asked.
        copyText(mServerAddress, sizeof(mServerAddress), mHost);
        // State 0 means no address yet, 1 a lookup under way and 2 an address ready. With nothing
        // waiting, the connection is left until the first task arrives.
        mDnsState = 2;
        if (!mWaiting.isEmpty())
            openConnectionTask();
        return;
    }
    doDns(mHost);
}

void TunlLBSHandler::stop() {
    if (!mStarted)
        return;
    // Cleared first, so doTask1 refuses any task that arrives while the others are being stopped.
    mStarted = false;
    stopTasks();
}

void TunlLBSHandler::stopTasks() {
    TunlServerClient::stopTasks();
}

// Accepts only a dotted IPv4 address; for anything else it returns -1 and keeps the current
// server.
int TunlLBSHandler::setRemoteAddr(const char* address, uint16_t port) {
    if (address == nullptr || !is_ipv4_address(address))
        return -1;
    copyText(mServerAddress, sizeof(mServerAddress), address);
    mPort = port;
    // A given address needs no resolution: without this no connection would ever be opened.
    mDnsState = 2;
    return 0;
}

void TunlLBSHandler::doTask(const sp<DeviceTask>& task, int) {
    doTask1(task);
}

int TunlLBSHandler::doTask1(const sp<DeviceTask>& task) {
    if (!mStarted || task == nullptr)
        return -1;
    const sp<TunlDevice>& device = task->getTunlDevice();
    // Drops the earlier answer, so nobody takes an old server for the result of this lookup.
    device->setNonBrinSvrInfo();
    const Utf8String gid(device->getGid());
    if (mConnection == nullptr) {
        // The map is keyed by gid, so a device waits once, with its latest task. In state 1
        // nothing more is started here, because onDnsDone opens the connection.
        mWaiting.replaceValueFor(gid, task);
        if (mDnsState == 2 && is_ipv4_address(mServerAddress))
            openConnectionTask();
        else if (mDnsState == 0)
            resolveServer();
        return 0;
    }
    // A request is still unanswered; pickNextTask takes this one up after the reply.
    if (!mSent.isEmpty()) {
        mWaiting.replaceValueFor(gid, task);
        return 0;
    }
    const sp<VBuffer> frame = packet(device->getGid(), 1);
    task->setStartTime(nowUs());
    // Recorded before the write, so the task can already be found when its reply is handled.
    mSent.replaceValueFor(gid, task);
    mConnection->writeData(frame->data(), uint32_t(frame->size()), 0);
    return 0;
}

// The callback holds a strong reference, which keeps the handler alive until the resolver lets go
// of the task. A missing resolver takes the same path as a failed lookup.
void TunlLBSHandler::doDns(const char* host) {
    sp<TunlLBSHandler> self = this;
    sp<DomainTask> task =
        new DomainTask(0, host, nullptr, [self](int result, sp<DomainTask>& t) { self->onDnsDone(result, t); });
    // Set before doDNS, so a callback that runs at once is not overwritten by state 1.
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
    // Back to 0, so a later task starts a new lookup instead of waiting for one that has ended.
    mDnsState = 0;
    onConnectFailed(result == -4 ? kErrNoNetwork : kErrLbsDns);
}

void TunlLBSHandler::openConnectionTask() {
    // An existing connector means an attempt was already made, and a second would compete for the
    // same connection.
    if (mConnector != nullptr)
        return;
    mConnector = new Connection0Handler(env(), mId);
    sp<TunlLBSHandler> self = this;
    sp<Connection0Task> task = new Connection0Task(
        self, [self](int result, sp<Connection0Task>& t) { self->onConnected(result, t->getConnection0()); });
    mConnector->openConnection(task, mServerAddress, mPort);
}

void TunlLBSHandler::pickNextTask() {
    if (mWaiting.isEmpty())
        return;
    const sp<DeviceTask> task = mWaiting.valueAt(0);
    // Removed before doTask1, which may put the same gid back into mWaiting; removing afterwards
    // could discard it.
    mWaiting.removeItemsAt(0);
    doTask1(task);
}

// For a gid of 4 bytes the total is 4 + 4 + 8 = 16, the field length is 4 + 2 = 6, and 12 bytes
// are encrypted. A gid over 64 bytes is cut to fit the body buffer.
sp<VBuffer> TunlLBSHandler::packet(const char* gid, uint16_t value) {
    const size_t n = strnlen(gid, 64);
    const size_t total = n + kFrameHeader + kBodyHeader;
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

// Each frame gets a fresh state, so it can be read independently of the others. The same call
// encrypts requests and decrypts replies.
void TunlLBSHandler::decipher(const uint8_t* input, uint8_t* output, size_t length) const {
    rc4_state state;
    rc4_init(&state, mKey, mKeyLength);
    rc4_crypt(&state, input, output, length);
}

// Here length covers the whole frame with its four-byte header. The reply text is split at colons
// into gid, host and port.
int TunlLBSHandler::onParse(const uint8_t* frame, uint32_t length) {
    uint8_t body[kBufferSize];
    const uint32_t bodyLength = length - kFrameHeader;
    decipher(frame + kFrameHeader, body, bodyLength);
    if (readLE16(body) != kReplyType)
        return 0;
    replied();
    const uint16_t status = readLE16(body + 2);
    const uint16_t fieldLength = readLE16(body + 4);
    // The field length includes two bytes ahead of the text: a value of 20 means 18 bytes of text
    // and a body of at least 26. Below 2, the subtraction for the text length would wrap to a huge
    // number.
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
            // Must happen before pickNextTask, because doTask1 sends only when mSent is empty. The
            // local task reference keeps the device valid meanwhile.
            mSent.removeItemsAt(size_t(i));
            const sp<TunlDevice>& device = task->getTunlDevice();
            // Says that the server answered, so it is set even when the device turns out to be
            // unknown; onTaskFailed resets it.
            device->setHaveLbs(true);
            // A text of "gid:host:7000" yields that host with port 7000, while the UDP port is the
            // fixed default. Fewer than three parts count as not found.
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

uint32_t TunlLBSHandler::frameLength(const uint8_t* data) const {
    return readLE32(data);
}

void TunlLBSHandler::logInvalidFrame(uint32_t length) {
    VLOGE("invalid packet: %d", int(length));
}

// The task does not matter: each reconnect goes to the one server already resolved or given.
bool TunlLBSHandler::reconnectTarget(const sp<DeviceTask>&, char* address, size_t size, uint16_t& port) {
    copyText(address, size, mServerAddress);
    port = mPort;
    return true;
}

void TunlLBSHandler::onTaskFailed(const sp<TunlDevice>& device) {
    device->setHaveLbs(false);
}

} // namespace vantor
