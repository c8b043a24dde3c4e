// Keeps the paths of stored UDP results open by sending small packets to devices that have gone
// quiet. One timer drives it, and mPhase says what the next run does: 0 is stopped, 1 looks for
// quiet devices and sends, 2 reads the answers. runPass chooses the next phase and delay;
// keepHolePunchingHandler calls it under the service lock and sets the timer again.
#define LOG_TAG "PreConnectHoleKeeper"
#include "vantor/PreConnectHoleKeeper.h"

#include "vantor/PunchHelper.h"
#include "vantor/Sct.h"
#include "vantor/TunlService.h"
#include "vantor/VLooper.h"
#include "vantor/log.h"

namespace vantor {

PreConnectHoleKeeper::PreConnectHoleKeeper(TunlService* service) : mService(service) {}

PreConnectHoleKeeper::~PreConnectHoleKeeper() {
    stop();
}

void PreConnectHoleKeeper::start() {
    startKeeper();
}

// Returns 1 and leaves the timer alone when already running, so a second start does not disturb
// the cycle.
int PreConnectHoleKeeper::startKeeper() {
    if (mPhase > 0)
        return 1;
    nextTask(kFirstPassUs, 1);
    return 0;
}

void PreConnectHoleKeeper::stop() {
    if (mTimer != nullptr && mService != nullptr)
        mService->envir()->taskScheduler().unscheduleDelayedTask(mTimer);
    mTimer = nullptr;
    mPhase = 0;
    mAnswers.clear();
}

// Keeps at most one timer pending by cancelling the earlier one. Without a service only the phase
// changes.
void PreConnectHoleKeeper::nextTask(int64_t delayUs, int phase) {
    mPhase = phase;
    if (mService == nullptr)
        return;
    TaskScheduler& scheduler = mService->envir()->taskScheduler();
    if (mTimer != nullptr)
        scheduler.unscheduleDelayedTask(mTimer);
    mTimer = scheduler.scheduleDelayedTask(delayUs, keepHolePunchingHandler, this);
}

int PreConnectHoleKeeper::sendPunchPacket(const sp<Connection1>& socket, const char*, const char* address,
                                          uint16_t port) {
    uint8_t packet[76];
    PunchHelper::zeroPunchPacket(packet);
    return socket->writeData(address, port, packet, sizeof(packet), 0);
}

// Only the return value counts here, not the buffer. Anything but 0 is taken as SCT using the
// port, and the keeper then neither sends nor reads on that socket.
bool PreConnectHoleKeeper::sctOwnsPort(const sp<Connection1>& socket) {
    char buffer[256];
    return SCTRecvMsgByPort(socket->getLocalPort(), buffer, sizeof(buffer), nullptr) != 0;
}

void PreConnectHoleKeeper::recvPunchPacket(const sp<TunlDevice>& device, int64_t now) {
    sp<Connection1> socket;
    if (!device->haveUDPPreConnection(socket) || socket == nullptr || sctOwnsPort(socket))
        return;
    uint8_t buffer[256];
    sockaddr_in sender{};
    // Restarts the device's quiet time from this pass, so an answer puts off both the next packet
    // and a renewal.
    while (socket->readData(buffer, sizeof(buffer), sender, 0) > 0)
        device->setLastConnectedTime(now);
}

int64_t PreConnectHoleKeeper::runPass(const Vector<sp<TunlDevice>>& devices, int64_t now,
                                      const std::function<void(const sp<TunlDevice>&)>& renew) {
    if (mPhase == 2) {
        for (size_t i = 0; i < mAnswers.size(); ++i)
            recvPunchPacket(mAnswers.valueAt(i), now);
        mAnswers.clear();
        mPhase = 1;
        return kIdlePassUs;
    }
    if (devices.isEmpty())
        return kIdlePassUs;
    for (size_t i = 0; i < devices.size(); ++i) {
        const sp<TunlDevice>& device = devices[i];
        sp<Connection1> socket;
        uint32_t mode = 0;
        char address[17] = {};
        uint16_t port = 0;
        // Devices with clients are left alone, as are those without a stored UDP socket.
        if (device->getClientCount() > 0 ||
            !device->haveUDPPreConnectRs(socket, mode, address, sizeof(address), port) || socket == nullptr)
            continue;
        if (sctOwnsPort(socket))
            continue;
        // Quiet time picks the action: below kQuietUs nothing, from there up to and including
        // kRenewUs a packet, and above kRenewUs the result is dropped and a new search requested.
        int64_t quiet = now - device->getLastConnectedTime();
        if (quiet > kRenewUs) {
            device->clearPreConnection();
            renew(device);
        } else if (quiet >= kQuietUs) {
            sendPunchPacket(socket, device->getGid(), address, port);
            mAnswers.add(Utf8String(device->getGid()), device);
        }
    }
    if (!mAnswers.isEmpty()) {
        mPhase = 2;
        return kReadPassUs;
    }
    return kIdlePassUs;
}

void PreConnectHoleKeeper::keepHolePunchingHandler(void* data) {
    PreConnectHoleKeeper* self = static_cast<PreConnectHoleKeeper*>(data);
    self->mTimer = nullptr;
    if (self->mPhase == 0)
        return;
    TunlService* service = self->mService;
    Mutex::Autolock lock(service->lock());
    Vector<sp<TunlDevice>> devices;
    service->devicesLocked(devices);
    int64_t delay = self->runPass(devices, VLooper::GetNowUs(),
                                  [service](const sp<TunlDevice>& device) { service->preconnectTask(device, false); });
    self->nextTask(delay, self->mPhase);
}

} // namespace vantor
