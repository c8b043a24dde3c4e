// Asks a server about devices by id and stores the answers in the devices. A task with no
// connection to use waits in mWaiting, keyed by device id, until pickNextTask() runs it through
// doTask1() again. A sent task moves to mSent, where onParse() finds it by the id in the reply and
// completes it. Requests and replies carry their numbers in little-endian order.
#define LOG_TAG "BrinSvrHandler"
#include "vantor/BrinSvrHandler.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/DevConnInfo.h"
#include "vantor/TunlTypes.h"
#include "vantor/TunlUtils.h"
#include "vantor/log.h"

#include <string.h>

namespace vantor {

namespace {

constexpr size_t kGidField = 32;
constexpr size_t kAddressField = 16;

// Built from single bytes, so neither host byte order nor alignment matters: 01 02 reads as
// 0x0201.
uint16_t readLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

BrinSvrHandler::BrinSvrHandler(TunlService* service, uint32_t id)
    : TunlServerClient(service, nullptr, id, kBufferSize, LOG_TAG) {}

BrinSvrHandler::BrinSvrHandler(const sp<MyUsageEnvironment>& env, uint32_t id)
    : TunlServerClient(nullptr, env, id, kBufferSize, LOG_TAG) {}

BrinSvrHandler::~BrinSvrHandler() {
    if (mStarted)
        stop();
}

void BrinSvrHandler::start() {
    mStarted = true;
}

void BrinSvrHandler::stop() {
    if (!mStarted)
        return;
    mStarted = false;
    stopTasks();
}

void BrinSvrHandler::stopTasks() {
    TunlServerClient::stopTasks();
}

void BrinSvrHandler::setBrinIP(const char* address) {
    copyText(mServerAddress, sizeof(mServerAddress), address);
}

void BrinSvrHandler::postTask(const sp<DeviceTask>& task) {
    // The cast passes through IBrinSvrHandler, and postTaskHandler() goes back the same way. Both
    // must name the same base, or the pointer recovered there would be wrong.
    sp<RefCounted> handler = static_cast<IBrinSvrHandler*>(this);
    sp<RefCounted> t = task.get();
    env()->triggerTask2_l(postTaskHandler, handler, t);
}

void BrinSvrHandler::postTaskHandler(sp<RefCounted>& handler, sp<RefCounted>& task) {
    auto* h = static_cast<BrinSvrHandler*>(static_cast<IBrinSvrHandler*>(handler.get()));
    h->doTask1(static_cast<DeviceTask*>(task.get()));
}

void BrinSvrHandler::doTask(const sp<DeviceTask>& task, int) {
    doTask1(task);
}

// Returns false, with address and port untouched, when the device has no server info or its
// address is empty.
bool BrinSvrHandler::serverOf(const sp<TunlDevice>& device, char* address, size_t size, uint16_t& port) {
    bool have = false;
    sp<BrinSvrInfo> info;
    device->getBrinSvrInfo(have, info);
    if (!have || info == nullptr || info->mAddress[0] == '\0')
        return false;
    copyText(address, size, info->mAddress);
    port = info->mPort;
    return true;
}

// Returns 0 when the request was handed to sendData() successfully, -2 when there is no connection
// yet, and -1 when the task failed; a failed task has already been completed with -1.
int BrinSvrHandler::doTask1(const sp<DeviceTask>& task) {
    const sp<TunlDevice>& device = task->getTunlDevice();
    const Utf8String gid(device->getGid());
    // With no connector yet, the device of the current task supplies the server address for the
    // connection.
    if (mConnector == nullptr) {
        char address[kAddressField];
        uint16_t port = 0;
        if (!serverOf(device, address, sizeof(address), port)) {
            // No relay server address to ask: nothing would ever answer this task.
            device->setErrCode(kErrBrinDns);
            complete(task, -1);
            return -1;
        }
        openConnectionTask(address, port);
    }
    if (task->getReqType() == 0)
        task->setReqType(kDeviceInfoQuery);
    if (mConnection == nullptr) {
        if (mWaiting.indexOfKey(gid) < 0)
            mWaiting.add(gid, task);
        return -2;
    }
    task->setStartTime(nowUs());
    // Entered before sending, so that a reply can be matched as soon as the request is out. If
    // sending fails, the entry is taken back before the task completes.
    mSent.replaceValueFor(gid, task);
    const int r = sendData(device, task->getReqType());
    if (r != 0) {
        mSent.removeItem(gid);
        complete(task, -1);
    }
    return r;
}

// Builds a frame of two type bytes, two payload length bytes and the payload, which starts with
// the id in a 32-byte field. A device info query is thus 4 + 32 = 36 bytes, and the other two
// types are 40, ending in four zero bytes. Any other type gives null.
sp<VBuffer> BrinSvrHandler::packet(const char* gid, uint16_t type) {
    size_t payload;
    switch (type) {
    case kDeviceInfoQuery:
        payload = kGidField;
        break;
    case kForwardQuery:
    case kSpareQuery:
        payload = kGidField + 4;
        break;
    default:
        return nullptr;
    }
    sp<VBuffer> frame = new VBuffer(payload + 4);
    uint8_t* p = frame->data();
    memset(p, 0, payload + 4);
    p[0] = uint8_t(type);
    p[1] = uint8_t(type >> 8);
    p[2] = uint8_t(payload);
    p[3] = uint8_t(payload >> 8);
    // Copies at most 32 bytes. A shorter id is padded by the zeros set above, and one of 32 fills
    // the field with no terminator.
    memcpy(p + 4, gid, strnlen(gid, kGidField));
    return frame;
}

int BrinSvrHandler::sendData(const sp<TunlDevice>& device, uint16_t type) {
    const sp<VBuffer> frame = packet(device->getGid(), type);
    if (frame == nullptr) {
        VLOGE("id: %d, no request of type 0x%x", mId, type);
        return -1;
    }
    if (mConnection != nullptr)
        mConnection->writeData(frame->data(), uint32_t(frame->size()), 0);
    return 0;
}

void BrinSvrHandler::pickNextTask() {
    // Every waiting task, in ascending order of device id; the table is sorted by it.
    const DefaultKeyedVector<Utf8String, sp<DeviceTask>> waiting = mWaiting;
    // Cleared before the loop because doTask1() puts a task back into mWaiting if there is still
    // no connection. Walking the copy keeps that from disturbing the iteration.
    mWaiting.clear();
    for (size_t i = 0; i < waiting.size(); ++i)
        doTask1(waiting.valueAt(i));
}

// The length field at offset 2 leaves out the 4 header bytes, so a payload of 32 means a frame of
// 36.
uint32_t BrinSvrHandler::frameLength(const uint8_t* data) const {
    return uint32_t(readLE16(data + 2)) + 4;
}

void BrinSvrHandler::logInvalidFrame(uint32_t length) {
    VLOGE("id: %d, invalid packet: %d", mId, int(length));
}

int BrinSvrHandler::onParse(const uint8_t* frame, uint32_t length) {
    // The fields below sit at fixed offsets: two numbers at 4 and 8, the id at 12, the address at
    // 44 and the port at 80.
    if (length < kReplyLength) {
        VLOGE("id: %d, short reply: %d", mId, int(length));
        return 0;
    }
    char gid[kGidField + 1];
    copyText(gid, sizeof(gid), reinterpret_cast<const char*>(frame + 12));
    const ssize_t i = mSent.indexOfKey(Utf8String(gid));
    // No request is open for this id, for example because it was already answered, so the reply is
    // dropped.
    if (i < 0)
        return 0;
    replied();
    // Takes its own reference first, since removing the entry gives up the one held by the table.
    const sp<DeviceTask> task = mSent.valueAt(size_t(i));
    mSent.removeItemsAt(size_t(i));
    char address[kAddressField];
    memcpy(address, frame + 44, kAddressField);
    // The sender may have filled all 16 bytes, so the end of the text is forced.
    address[kAddressField - 1] = '\0';
    sp<DevConnInfo> info = new DevConnInfo;
    info->setParams(int(readLE32(frame + 4)), int(readLE32(frame + 8)), address, readLE16(frame + 80));
    // The type of the request, not of the reply, decides which record of the device is set.
    if (task->getReqType() == kDeviceInfoQuery)
        task->getTunlDevice()->setDevConnInfo(true, info);
    else
        task->getTunlDevice()->setFwdSvrInfo(true, info);
    complete(task, 0);
    return 0;
}

bool BrinSvrHandler::reconnectTarget(const sp<DeviceTask>& task, char* address, size_t size, uint16_t& port) {
    return serverOf(task->getTunlDevice(), address, size, port);
}

} // namespace vantor
