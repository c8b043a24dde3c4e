// Finds devices on the local network by sending a datagram request to a configurable target and
// collecting the replies in a table keyed by gid. While a search window lasts, a repeating tick
// sends the request that names no gid, and the socket's read callback passes each datagram to
// parse, which fills the table. doTask and inLan look a device up there and, on a miss, send a
// rate-limited request for that one gid. The socket, table, window and timestamps are shared under
// mLock, which is released before doSearch because doSearch takes it again. Requests go out only
// after startSearch has opened the socket.
#define LOG_TAG "SearchHandler"
#include "vantor/SearchHandler.h"

#include "vantor/AddressSetting.h"
#include "vantor/TunlService.h"
#include "vantor/TunlUtils.h"
#include "vantor/VLooper.h"
#include "vantor/log.h"

#include <arpa/inet.h>
#include <string.h>
#include <sys/socket.h>

namespace vantor {

namespace {

constexpr size_t kGidField = 32;
constexpr uint16_t kRequestLength = 32;
constexpr uint16_t kReplyLength = 68;
// Four header bytes, 32 gid bytes and two 2-byte ports make 40. The reply announces 68 bytes of
// payload, but parse reads no further than this.
constexpr size_t kReplyRead = 40;

// One target serves all handlers in the process, and doSearch reads it on each send, so a change
// applies from the next request.
AddressSetting gTarget("255.255.255.255", 1500);

// Low byte first: the bytes DC 05 give 0x05DC, which is 1500.
uint16_t readLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

LanSearchListener::~LanSearchListener() = default;

SearchHandler::SearchHandler(TunlService* service) : IParser(kBufferSize), mService(service) {}

SearchHandler::SearchHandler(const sp<MyUsageEnvironment>& env) : IParser(kBufferSize), mEnv(env) {}

SearchHandler::~SearchHandler() {
    stop();
}

void SearchHandler::setSearchTarget(const char* address, uint16_t port) {
    gTarget.setAddress(address);
    gTarget.setPort(port);
}

void SearchHandler::setClock(std::function<int64_t()> clock) {
    Mutex::Autolock l(mLock);
    mClock = std::move(clock);
}

// Reads mClock without locking, so callers hold mLock, as searchInLan and searchFor do.
int64_t SearchHandler::nowUs() const {
    return mClock ? mClock() : VLooper::GetNowUs();
}

sp<MyUsageEnvironment> SearchHandler::env() const {
    return mService != nullptr ? mService->envir() : mEnv;
}

// Returns 0 when started, 1 when already running and -2 when the socket cannot be opened. The lock
// scope ends before searchInLan, which takes mLock itself.
int SearchHandler::startSearch() {
    {
        Mutex::Autolock l(mLock);
        if (mStarted)
            return 1;
        if (openConnectionTask() != 0)
            return -2;
        mStarted = true;
    }
    searchInLan(1);
    return 0;
}

void SearchHandler::stop() {
    Mutex::Autolock l(mLock);
    if (mSocket != nullptr) {
        mSocket->disconnect();
        mSocket.clear();
    }
    mFound.clear();
    mLastTargeted.clear();
    // A tick that is still pending finds no time left and ends without scheduling another.
    mLeftUs = 0;
    mStarted = false;
}

// Runs with mLock held by startSearch. The new socket replaces mSocket only once it has opened, so
// a failure leaves the old state as it was.
int SearchHandler::openConnectionTask() {
    const sp<MyUsageEnvironment> e = env();
    const uint32_t id = mService != nullptr ? uint32_t(mService->getId()) : 0;
    sp<Connection1> socket = new Connection1(e, id);
    const int r = socket->openConnection(0);
    if (r < 0) {
        VLOGE("openConnection(%d) error", r);
        return r;
    }
    const int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(socket->fInputSocketNum(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    if (mSocket != nullptr)
        mSocket->disconnect();
    mSocket = socket;
    TaskScheduler& sched = e->taskScheduler();
    if (socket->fOutputSocketNum() != socket->fInputSocketNum())
        sched.setBackgroundHandling(socket->fOutputSocketNum(), 0, nullptr, nullptr);
    // The callback receives a plain pointer that holds no reference, unlike the ticks, so the
    // handler must outlive the registration; the destructor calls stop for that reason.
    sched.setBackgroundHandling(socket->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION, incomingDataHandler,
                                this);
    return 0;
}

// Builds 36 bytes: type, payload length 32, then the gid padded with zeros. A null gid leaves the
// field all zero, which makes the request untargeted. A gid of 32 bytes or more fills the field
// with no terminator.
int SearchHandler::doSearch(const char* gid) {
    uint8_t request[4 + kGidField] = {};
    request[0] = uint8_t(kRequestType);
    request[1] = uint8_t(kRequestType >> 8);
    request[2] = uint8_t(kRequestLength);
    if (gid != nullptr)
        memcpy(request + 4, gid, strnlen(gid, kGidField));
    char address[16] = {};
    gTarget.getAddress(address, sizeof(address));
    const uint16_t port = gTarget.getPort();
    Mutex::Autolock l(mLock);
    if (mSocket == nullptr)
        return -2;
    mSocket->writeData(address, port, request, sizeof(request), 0);
    return 0;
}

// Restarts the window with an empty table, so only devices that answer from now on are listed. A
// nonzero post runs the first tick through the environment's task queue, zero runs it in the
// calling thread. Returns -1 without a socket.
int SearchHandler::searchInLan(int post) {
    {
        Mutex::Autolock l(mLock);
        if (mSocket == nullptr)
            return -1;
        mFound.clear();
        mLeftUs = kWindowUs;
        mLastSearchTime = nowUs();
    }
    if (post != 0) {
        // tickHandler casts back through ISearchHandler as well; both casts have to follow the
        // same path to reach the right object.
        sp<RefCounted> self = static_cast<ISearchHandler*>(this);
        sp<RefCounted> none;
        env()->triggerTask2_l(tickHandler, self, none);
    } else {
        tick();
    }
    return 0;
}

void SearchHandler::searchInLan(const char* gid) {
    if (gid != nullptr && gid[0] != '\0')
        doSearch(gid);
    else
        searchInLan(1);
}

void SearchHandler::tickHandler(sp<RefCounted>& self, sp<RefCounted>&) {
    static_cast<SearchHandler*>(static_cast<ISearchHandler*>(self.get()))->tick();
}

void SearchHandler::tick() {
    {
        Mutex::Autolock l(mLock);
        // With a window of three ticks, the first three calls send and the fourth finds zero left
        // and ends the chain.
        if (mLeftUs <= 0)
            return;
        mLeftUs -= kTickUs;
    }
    doSearch(nullptr);
    // The pending tick keeps the handler alive; a stopped handler's window is over.
    sp<RefCounted> self = static_cast<ISearchHandler*>(this);
    sp<RefCounted> none;
    env()->triggerTask3_l(kTickUs, tickHandler, self, none);
}

// The caller holds mLock. setLanDevice takes the device's own lock inside it, so the order is
// handler first, device second; the reverse order elsewhere could deadlock.
bool SearchHandler::storeFound_l(const sp<TunlDevice>& device) {
    const ssize_t i = mFound.indexOfKey(Utf8String(device->getGid()));
    if (i < 0)
        return false;
    device->setLanDevice(true, mFound.valueAt(size_t(i)));
    return true;
}

void SearchHandler::searchFor(const char* gid) {
    {
        Mutex::Autolock l(mLock);
        const Utf8String key(gid);
        const int64_t now = nowUs();
        const ssize_t i = mLastTargeted.indexOfKey(key);
        // A channel waiting for its device asks ten times a second: the network hears it once.
        const int64_t since = i >= 0 ? now - mLastTargeted.valueAt(size_t(i)) : -1;
        // A negative value means the gid was not asked for yet or the clock went back; both cases
        // send.
        if (since >= 0 && since < kTargetedGapUs)
            return;
        // Stamped before the lock is released, so two threads asking together cause one request.
        mLastTargeted.replaceValueFor(key, now);
    }
    doSearch(gid);
}

// On a hit the device gets its record at once. On a miss only a request goes out, and the reply
// lands in the table for a later call to pick up.
void SearchHandler::doTask(const sp<DeviceTask>& task) {
    const sp<TunlDevice>& device = task->getTunlDevice();
    {
        Mutex::Autolock l(mLock);
        if (storeFound_l(device))
            return;
    }
    searchFor(device->getGid());
}

// False means not started or not found yet. Since a miss also sends a request, a caller that keeps
// asking gets true once the reply has been parsed.
bool SearchHandler::inLan(const sp<TunlDevice>& device) {
    {
        Mutex::Autolock l(mLock);
        if (!mStarted)
            return false;
        if (storeFound_l(device))
            return true;
    }
    searchFor(device->getGid());
    return false;
}

// The listener runs with mLock held, so a slow one holds up the search, and it should not call
// back into methods that take the lock.
void SearchHandler::popDevices(const sp<LanSearchListener>& listener) {
    Mutex::Autolock l(mLock);
    for (size_t i = 0; i < mFound.size(); ++i) {
        sp<LanDevice> device = mFound.valueAt(i);
        listener->onDeviceFound(mFound.keyAt(i).string(), device);
    }
}

void SearchHandler::removeInList(const char* gid) {
    Mutex::Autolock l(mLock);
    mFound.removeItem(Utf8String(gid));
}

int64_t SearchHandler::getSearchedLeftTime() {
    Mutex::Autolock l(mLock);
    return mLeftUs;
}

int64_t SearchHandler::getLastSearchTime() {
    Mutex::Autolock l(mLock);
    return mLastSearchTime;
}

void SearchHandler::incomingDataHandler(void* clientData, int) {
    static_cast<SearchHandler*>(clientData)->incomingData();
}

void SearchHandler::incomingData() {
    sp<Connection1> socket;
    {
        Mutex::Autolock l(mLock);
        // The local reference keeps the socket object alive if stop clears mSocket on another
        // thread during the read.
        socket = mSocket;
    }
    if (socket == nullptr)
        return;
    sockaddr_in sender{};
    const int n = socket->readData(getDataBuffer(), kBufferSize, sender, 0);
    if (n == 0)
        return; // nothing waiting
    if (n < 0) {
        Mutex::Autolock l(mLock);
        // Without this, startSearch would return 1 and never open a new socket after a read error.
        mStarted = false;
        socket->disconnect();
        return;
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, address, sizeof(address));
    parse(address, getDataBuffer(), size_t(n));
}

// Takes a reply with the type at 0, length at 2, gid at 4 and ports at 36 and 38. The length test
// comes first, so byte 39, the last one read, exists. Anything that does not match is dropped
// silently.
void SearchHandler::parse(const char* address, const uint8_t* data, size_t length) {
    if (length < kReplyRead || readLE16(data) != kReplyType || readLE16(data + 2) != kReplyLength)
        return;
    char gid[kGidField];
    copyText(gid, sizeof(gid), reinterpret_cast<const char*>(data + 4));
    if (gid[0] == '\0')
        return;
    const uint16_t primary = readLE16(data + 36);
    const uint16_t secondary = readLE16(data + 38);
    // Always a new record: the one found before may be held and read by a data channel right now.
    sp<LanDevice> device = new LanDevice;
    device->setParams(address, primary, secondary);
    Mutex::Autolock l(mLock);
    // A repeated reply from the same gid replaces the earlier record, so the latest address and
    // ports win.
    mFound.replaceValueFor(Utf8String(gid), device);
}

} // namespace vantor
