// Finds a UDP path to a device with the help of a relay server, on one socket that can later carry
// the connection. start opens the socket and runs flow 1, which asks the server for a record of
// both sides' addresses. punch then runs flow 2, which sends punch requests based on that record,
// so it has to wait for the first result. A timer repeats requests until an answer comes or time
// runs out, while readDatagram passes incoming messages to onDatagram. Results reach the owner as
// posted tasks, which stop makes void.
#define LOG_TAG "PunchHelper"
#include "vantor/PunchHelper.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/PreConnectHelper.h"
#include "vantor/TunlService.h"
#include "vantor/TunlUtils.h"
#include "vantor/log.h"

#include "GroupsockHelper.h"

#include <arpa/inet.h>
#include <string.h>

namespace vantor {

namespace {

constexpr size_t kHeader = 4;
constexpr size_t kIdField = 32;
constexpr size_t kAddressField = 16;
// Header of 4 bytes plus the 32-byte id.
constexpr uint32_t kQueryLength = 36;
// Shared by punch request, punch packet and punch reply: the last field, a 2-byte port at offset
// 74, ends at 76. The length field in the header counts only the payload, so it holds 72.
constexpr uint32_t kRequestLength = 76;
constexpr uint32_t kRecordLength = 88;
// Has room for the longest message parsed here, a server reply of 4 + 88 = 92 bytes.
constexpr uint32_t kReadLength = 128;
constexpr unsigned kReceiveBuffer = 102400;

// Offsets in the rendezvous record (the server reply's payload).
constexpr size_t kClientExtAddress = 32;
constexpr size_t kDeviceExtAddress = 48;
constexpr size_t kDeviceLocalAddress = 64;
constexpr size_t kClientExtPort = 80;
constexpr size_t kDeviceExtPort = 82;
constexpr size_t kDeviceLocalPort = 84;

// Offsets in the punch request, punch packet and punch reply.
constexpr size_t kTargetExtAddress = 40;
constexpr size_t kSendToAddress = 56;
constexpr size_t kTargetExtPort = 72;
constexpr size_t kSendToPort = 74;

// Low byte first, whatever the host's byte order: the bytes 0x34, 0x12 give 0x1234.
uint16_t getLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void putLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A 16-byte address field as terminated text.
void addressText(char out[kAddressField + 1], const uint8_t* field) {
    memcpy(out, field, kAddressField);
    out[kAddressField] = '\0';
}

// Writes no terminator and leaves the rest of the field untouched, so the field must be zeroed
// beforehand. Longer text is cut at size.
void putText(uint8_t* field, size_t size, const char* text) {
    size_t n = strnlen(text, size);
    memcpy(field, text, n);
}

} // namespace

PunchHelper::PunchHelper(TunlService* service, PreConnectHelper* owner, uint32_t id)
    : mService(service), mOwner(owner), mEnv(service->envir()), mId(id) {}

PunchHelper::PunchHelper(const sp<MyUsageEnvironment>& env, PreConnectHelper* owner, uint32_t id,
                         const sp<INetEnvironment>& net)
    : mOwner(owner), mEnv(env), mNet(net), mId(id) {}

// May be null when the helper was built without a service; doPunchRequest checks for that.
sp<INetEnvironment> PunchHelper::netEnvironment() const {
    return mService != nullptr ? mService->getNetEnvironment() : mNet;
}

PunchHelper::~PunchHelper() {
    if (mActive)
        stop(0);
}

void PunchHelper::zeroPunchPacket(uint8_t out[76]) {
    memset(out, 0, kRequestLength);
    putLE16(out, kPunchPacket);
    putLE16(out + 2, uint16_t(kRequestLength - kHeader));
}

// The new socket is opened before the old one is given up, so a failure leaves the helper as it
// was. The read handler gets a bare pointer to this helper and has to be turned off before the
// helper goes away.
int PunchHelper::openConnectionTask() {
    sp<Connection1> socket = new Connection1(mEnv, mId);
    int r = socket->openConnection(0);
    if (r < 0) {
        VLOGE("id: %d, openConnectionTask: %d", mId, r);
        return r;
    }
    int sock = socket->fInputSocketNum();
    if (getReceiveBufferSize(*mEnv, sock) < kReceiveBuffer)
        setReceiveBufferTo(*mEnv, sock, kReceiveBuffer);
    if (mSocket != nullptr) {
        mEnv->taskScheduler().turnOffBackgroundReadHandling(mSocket->fInputSocketNum());
        mSocket->disconnect();
    }
    mSocket = socket;
    mEnv->taskScheduler().setBackgroundHandling(sock, 0x0A, datagramHandler, this);
    return 0;
}

// Does nothing when already active. A first request that cannot be sent is not reported here;
// onTimer tries again and ends the flow with a failure result if that fails too.
int PunchHelper::start(const sp<TunlDevice>& device, int) {
    if (mActive)
        return 0;
    if (openConnectionTask() < 0)
        return -1;
    mDevice = device;
    mServerReplyTaken = false;
    mServerQueryDone = false;
    mActive = true;
    mDevice->setRendezvousRecord(nullptr, 0);
    punchNextFlow(1);
    return 0;
}

// Forgets the answers of the previous round but keeps the socket and the server's record. Returns
// -1 unless the helper is active.
int PunchHelper::punch(int mode, int) {
    if (!mActive)
        return -1;
    mPunchReplies = 0;
    mPunchReplyTaken = false;
    mDevicePacketTaken = false;
    mPunchResultPosted = false;
    mPunchMode = mode;
    punchNextFlow(2);
    return 0;
}

int PunchHelper::stop(int) {
    if (!mActive)
        return 0;
    // Clearing this first makes the result handlers drop what is already queued, so the owner
    // hears nothing more. The socket is disconnected only if the helper still holds it, not after
    // setConnectionToNULL.
    mActive = false;
    if (mSocket != nullptr) {
        mEnv->taskScheduler().turnOffBackgroundReadHandling(mSocket->fInputSocketNum());
        mSocket->disconnect();
        mSocket.clear();
    }
    cancelTimer();
    return 0;
}

void PunchHelper::record(uint8_t out[88]) {
    mDevice->getRendezvousRecord(out);
}

bool PunchHelper::isInlan() {
    if (!mServerQueryDone || mDevice == nullptr)
        return false;
    uint8_t r[kRecordLength];
    record(r);
    char client[kAddressField + 1], device[kAddressField + 1];
    addressText(client, r + kClientExtAddress);
    addressText(device, r + kDeviceExtAddress);
    // Equal external addresses suggest that both sides sit behind one NAT. A local port of 0 means
    // there is nothing to connect to, so it rules the case out.
    return strlen(client) > 7 && strcmp(client, device) == 0 && getLE16(r + kDeviceLocalPort) != 0;
}

// Fills address and port only when same comes back true; otherwise they keep the caller's values.
// The return value is 0 in both cases, so callers must look at same.
int PunchHelper::sameExtIp(bool& same, char* address, size_t size, uint16_t& port) {
    same = isInlan();
    if (same) {
        uint8_t r[kRecordLength];
        record(r);
        char local[kAddressField + 1];
        addressText(local, r + kDeviceLocalAddress);
        copyText(address, size, local);
        port = getLE16(r + kDeviceLocalPort);
    }
    return 0;
}

int PunchHelper::mayPunch() {
    if (!mServerQueryDone || mDevice == nullptr)
        return -1;
    uint8_t r[kRecordLength];
    record(r);
    char local[kAddressField + 1];
    addressText(local, r + kDeviceLocalAddress);
    uint16_t localPort = getLE16(r + kDeviceLocalPort);
    uint16_t extPort = getLE16(r + kDeviceExtPort);
    uint16_t clientPort = getLE16(r + kClientExtPort);
    // With a local address and local port 5000 both tests pass and the result is 0. With all three
    // ports 0, target holds through extPort == 0 but anyPort does not, so the result is -1.
    bool target = (strlen(local) > 6 && localPort != 0) || extPort == 0;
    bool anyPort = localPort != 0 || extPort != 0 || clientPort != 0;
    return target && anyPort ? 0 : -1;
}

// Has to come before setConnectionToNULL, because the descriptor is reached through mSocket.
void PunchHelper::disableBgHandling() {
    if (mSocket != nullptr)
        mEnv->taskScheduler().turnOffBackgroundReadHandling(mSocket->fInputSocketNum());
}

// Drops the reference without disconnecting, so the connection that took over the socket finds it
// still open.
void PunchHelper::setConnectionToNULL() {
    mSocket.clear();
}

void PunchHelper::cancelTimer() {
    if (mTimer != nullptr)
        mEnv->taskScheduler().unscheduleDelayedTask(mTimer);
    mTimer = nullptr;
}

void PunchHelper::schedule() {
    cancelTimer();
    mTimer = mEnv->taskScheduler().scheduleDelayedTask(kRetryUs, timerHandler, this);
}

void PunchHelper::punchNextFlow(int flow) {
    mFlow = flow;
    if (flow == 1)
        doUdpSvrRequest();
    else if (flow == 2)
        doPunchRequest(mPunchMode);
    mRemainingUs = kFlowUs;
    schedule();
}

// An empty address counts as having no server. The device is asked again for each send and each
// datagram, so nothing is cached here.
bool PunchHelper::relayServer(char* address, size_t size, uint16_t& port) {
    bool have = false;
    sp<BrinSvrInfo> info;
    if (mDevice == nullptr || mDevice->getBrinSvrInfo(have, info) != 0 || !have || info == nullptr)
        return false;
    copyText(address, size, info->mAddress);
    port = info->mUdpPort;
    return address[0] != '\0';
}

// Needs mSocket to be set; the paths that lead here test it first.
int PunchHelper::sendTo(const char* address, uint16_t port, const void* data, uint32_t length) {
    return mSocket->writeData(address, port, data, length, 0) < 0 ? -1 : 0;
}

int PunchHelper::doUdpSvrRequest() {
    char server[kAddressField + 1];
    uint16_t port = 0;
    if (!relayServer(server, sizeof(server), port)) {
        VLOGE("id: %d, not have_svrInfo", mId);
        return -1;
    }
    if (mSocket == nullptr)
        return -1;
    uint8_t query[kQueryLength] = {};
    putLE16(query, kServerQuery);
    putLE16(query + 2, uint16_t(kQueryLength - kHeader));
    putText(query + kHeader, kIdField, mDevice->getGid());
    return sendTo(server, port, query, sizeof(query));
}

// Returns -1 only when the socket or server is missing; a failed send is left to the next retry.
// Mode 1 also sends a packet straight to the device, which can open the NAT on this side for its
// answer. Retries pass mode 0, so that packet goes out once per round.
int PunchHelper::doPunchRequest(int mode) {
    char server[kAddressField + 1];
    uint16_t port = 0;
    if (mSocket == nullptr || !relayServer(server, sizeof(server), port))
        return -1;
    uint8_t r[kRecordLength];
    record(r);
    char deviceExt[kAddressField + 1];
    addressText(deviceExt, r + kDeviceExtAddress);
    uint16_t deviceExtPort = getLE16(r + kDeviceExtPort);

    uint8_t request[kRequestLength] = {};
    putLE16(request, kPunchRequest);
    putLE16(request + 2, uint16_t(kRequestLength - kHeader));
    putText(request + kHeader, kIdField, mDevice->getGid());
    memcpy(request + kTargetExtAddress, r + kDeviceExtAddress, kAddressField);
    putLE16(request + kTargetExtPort, deviceExtPort);

    if (mode == 1) {
        uint8_t packet[kRequestLength] = {};
        zeroPunchPacket(packet);
        memcpy(packet + kHeader, request + kHeader, kIdField);
        memcpy(packet + kTargetExtAddress, r + kDeviceExtAddress, kAddressField);
        putLE16(packet + kTargetExtPort, deviceExtPort);
        sendTo(deviceExt, deviceExtPort, packet, sizeof(packet));
    }
    const sp<INetEnvironment> net = netEnvironment();
    char localIP[kAddressField + 1] = {};
    // Behind a shared NAT the external address may not be reachable from inside, so the server
    // first gets a request naming this host's LAN address and port. The request with the external
    // address follows in either case.
    if (mServerQueryDone && isInlan() && net != nullptr && net->getLocalIP(localIP, sizeof(localIP))) {
        memset(request + kSendToAddress, 0, kAddressField);
        putText(request + kSendToAddress, kAddressField, localIP);
        putLE16(request + kSendToPort, mSocket->getLocalPort());
        sendTo(server, port, request, sizeof(request));
    }
    memcpy(request + kSendToAddress, r + kClientExtAddress, kAddressField);
    putLE16(request + kSendToPort, getLE16(r + kClientExtPort));
    sendTo(server, port, request, sizeof(request));
    return 0;
}

void PunchHelper::timerHandler(void* data) {
    static_cast<PunchHelper*>(data)->onTimer();
}

void PunchHelper::onTimer() {
    mTimer = nullptr;
    if (!mActive)
        return;
    if (mFlow != 1 && mFlow != 2)
        return;
    const bool query = mFlow == 1;
    // A timeout sets the same flag as a real answer, so whichever comes first posts the result and
    // the other does not post again. The result handlers tell the two apart by the separate Taken
    // flags.
    bool& ended = query ? mServerQueryDone : mPunchResultPosted;
    if (mRemainingUs <= 0) {
        if (!ended) {
            ended = true;
            postResult(query);
        }
        return;
    }
    // In flow 2 only a packet from the device stops the retries. A punch reply from the server
    // does not; it is kept as the fallback for when time runs out.
    if (query ? mServerReplyTaken : mDevicePacketTaken)
        return;
    const int sent = query ? doUdpSvrRequest() : doPunchRequest(0);
    // A request that could not be made uses up the time left, so the next tick reports the
    // failure. Otherwise, if kFlowUs were three times kRetryUs, three ticks would send again and
    // the fourth would end the flow.
    mRemainingUs = sent < 0 ? 0 : mRemainingUs - kRetryUs;
    schedule();
}

void PunchHelper::datagramHandler(void* data, int) {
    static_cast<PunchHelper*>(data)->readDatagram();
}

void PunchHelper::readDatagram() {
    if (mSocket == nullptr)
        return;
    uint8_t buffer[kReadLength];
    sockaddr_in sender{};
    const int n = mSocket->readData(buffer, sizeof(buffer), sender, 0);
    if (n == 0)
        return; // nothing waiting, or an empty datagram: anyone can send one
    if (n < 0) {
        VLOGE("id: %d, disconnected, bytesRead(%d)", mId, n);
        // The timer is left alone, so a flow in progress still ends with a result through onTimer.
        mEnv->taskScheduler().turnOffBackgroundReadHandling(mSocket->fInputSocketNum());
        mSocket->disconnect();
        return;
    }
    onDatagram(buffer, size_t(n), sender);
}

// Each message type is accepted only in its own flow, so stragglers from the other flow are
// ignored. Lengths are checked before fields are read: 92 bytes for a server reply and 76 for a
// punch reply. A punch packet needs just the 4-byte header, as only its sender matters.
void PunchHelper::onDatagram(const uint8_t* buffer, size_t n, const sockaddr_in& sender) {
    if (!mActive || n < kHeader)
        return;
    char from[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, from, sizeof(from));
    char server[kAddressField + 1];
    uint16_t serverPort = 0;
    bool fromServer = relayServer(server, sizeof(server), serverPort) && strcmp(from, server) == 0;
    uint8_t r[kRecordLength];
    record(r);
    uint16_t type = getLE16(buffer);

    if (type == kServerReply && mFlow == 1 && !mServerQueryDone) {
        // Only a whole reply from the server asked counts.
        if (!fromServer || n < kHeader + kRecordLength)
            return;
        mServerReplyTaken = true;
        mServerQueryDone = true;
        mDevice->setRendezvousRecord(buffer + kHeader, kRecordLength);
        cancelTimer();
        postResult(true);
    } else if (type == kPunchReply && mFlow == 2) {
        if (!fromServer || n < kRequestLength)
            return;
        // Outside mode 1 the packet to the device is sent here instead, once for each reply from
        // the server.
        if (mPunchMode != 1) {
            uint8_t packet[kRequestLength];
            zeroPunchPacket(packet);
            char deviceExt[kAddressField + 1];
            addressText(deviceExt, r + kDeviceExtAddress);
            sendTo(deviceExt, getLE16(r + kDeviceExtPort), packet, sizeof(packet));
        }
        ++mPunchReplies;
        if (!mPunchReplyTaken) {
            // Stored without the header, so message offsets are used less 4: the send-to address
            // is at 56 - 4 = 52 and its port at 74 - 4 = 70. Later replies in the round do not
            // replace the first.
            memcpy(mPunchReply, buffer + kHeader, sizeof(mPunchReply));
            mPunchReplyTaken = true;
        }
    } else if (type == kPunchPacket && mFlow == 2 && !mDevicePacketTaken) {
        // A punch packet counts only from an address the relay server named for the device.
        char deviceExt[kAddressField + 1], deviceLocal[kAddressField + 1], replied[kAddressField + 1] = {};
        addressText(deviceExt, r + kDeviceExtAddress);
        addressText(deviceLocal, r + kDeviceLocalAddress);
        if (mPunchReplyTaken)
            addressText(replied, mPunchReply + kSendToAddress - kHeader);
        bool named = (deviceExt[0] != '\0' && strcmp(from, deviceExt) == 0) ||
                     (isInlan() && deviceLocal[0] != '\0' && strcmp(from, deviceLocal) == 0) ||
                     (replied[0] != '\0' && strcmp(from, replied) == 0);
        if (!named) {
            VLOGW("id: %d, punch packet from %s ignored", mId, from);
            return;
        }
        mDevicePacketTaken = true;
        copyText(mDeviceAddress, sizeof(mDeviceAddress), from);
        // Takes the port the packet really came from, since a NAT may have chosen another than the
        // record shows. It arrives in network order, unlike the little-endian ports in the
        // messages.
        mDevicePort = ntohs(sender.sin_port);
        // If a timeout has already posted the result, a packet that arrives before the handler
        // runs still turns it into kind 1, because the handler reads these fields only then.
        if (!mPunchResultPosted) {
            mPunchResultPosted = true;
            cancelTimer();
            postResult(false);
        }
    }
}

// Posting lets onTimer or onDatagram return before the owner acts, as the owner may stop or
// replace this helper. The task's reference keeps the helper alive until the handler has run.
void PunchHelper::postResult(bool server) {
    sp<RefCounted> self = this;
    sp<RefCounted> none;
    mEnv->triggerTask2_l(server ? serverResultHandler : punchResultHandler, self, none);
}

void PunchHelper::serverResultHandler(sp<RefCounted>& helper, sp<RefCounted>&) {
    PunchHelper* self = static_cast<PunchHelper*>(helper.get());
    if (self->mActive && self->mOwner != nullptr)
        self->mOwner->onUdpSvrResponse(self->mDevice->getGid(), self->mServerReplyTaken ? 0 : -1);
}

void PunchHelper::punchResultHandler(sp<RefCounted>& helper, sp<RefCounted>&) {
    PunchHelper* self = static_cast<PunchHelper*>(helper.get());
    if (!self->mActive || self->mOwner == nullptr)
        return;
    const char* gid = self->mDevice->getGid();
    // A packet from the device wins over the server's reply because it shows that traffic gets
    // through. The socket is passed as the member itself, so it changes for the owner once
    // setConnectionToNULL is called.
    if (self->mDevicePacketTaken) {
        self->mOwner->onPunchResponse(gid, 1, self->mSocket, self->mDeviceAddress, self->mDevicePort);
    } else if (self->mPunchReplyTaken) {
        char address[kAddressField + 1];
        addressText(address, self->mPunchReply + kSendToAddress - kHeader);
        self->mOwner->onPunchResponse(gid, 2, self->mSocket, address,
                                      getLE16(self->mPunchReply + kSendToPort - kHeader));
    } else {
        sp<Connection1> none;
        self->mOwner->onPunchResponse(gid, -1, none, "", 0);
    }
}

} // namespace vantor
