// Resolves host names to IPv4 addresses over UDP for callers that hand in a DomainTask. doDNS
// answers from the cache when it can; otherwise it files the task in mPending under a random id
// and sends a query. The reply comes in through incomingData and parse, is matched to its task by
// that id, and onDomainFinish caches the address and completes the task. One timer resends
// unanswered queries and gives up on old ones. Completions normally go through the scheduler, so a
// task does not finish inside doDNS.
#define LOG_TAG "DNSResolver"
#include "vantor/DNSResolver.h"

#include "vantor/AddressSetting.h"
#include "vantor/NetEnvironment.h"
#include "vantor/TunlService.h"
#include "vantor/TunlUtils.h"
#include "vantor/VLooper.h"
#include "vantor/log.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>

namespace vantor {

namespace {

constexpr int64_t kUsPerSecond = 1000000;
// Answers are kept at least a minute and at most a day, whatever their time to live says.
constexpr uint32_t kMinTtlSeconds = 60;
constexpr uint32_t kMaxTtlSeconds = 86400;

// The resolver asked when the network environment knows none, and the port every resolver is asked on.
AddressSetting gResolver("8.8.8.8", 53);

uint16_t readBE16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Each byte is widened before its shift; as a plain int, a first byte of 128 or more shifted by 24
// would overflow.
uint32_t readBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The offset after the name at pos: labels up to a zero byte or a compression pointer; -1 when
// the name runs past the end.
long skipName(const uint8_t* data, size_t length, size_t pos) {
    while (pos < length) {
        const uint8_t b = data[pos];
        if (b == 0)
            return long(pos + 1);
        // A pointer takes two bytes and ends the name. It need not be followed, since only the
        // position after the name is wanted.
        if (b & 0xC0)
            return pos + 2 <= length ? long(pos + 2) : -1;
        // A length byte of 3 moves pos by 4, over itself and three characters.
        pos += 1 + size_t(b);
    }
    return -1;
}

// The result that travels with a completed task to the scheduler thread.
struct DomainResult : RefCounted {
    explicit DomainResult(int r) : result(r) {}
    int result;
};

} // namespace

DNSResolver::DNSResolver(TunlService* service, uint32_t id)
    : mService(service), mBuffer(new VBuffer(kMaxMessage)), mId(id) {}

DNSResolver::DNSResolver(const sp<MyUsageEnvironment>& env, const sp<INetEnvironment>& netEnv, uint32_t id)
    : mEnv(env), mNetEnv(netEnv), mBuffer(new VBuffer(kMaxMessage)), mId(id) {}

// Tasks still pending are dropped without a completion here, whereas stop completes them with -4.
DNSResolver::~DNSResolver() {
    abandon(false);
}

// gResolver is shared by the resolvers in this process. The address is read when a socket is
// opened, and only if the network environment supplies no nameserver, so a socket already open
// keeps the server it has.
void DNSResolver::setFallbackNameserver(const char* address) {
    gResolver.setAddress(address);
}

void DNSResolver::setNameserverPort(uint16_t port) {
    gResolver.setPort(port);
}

// Must return microseconds: cache expiry and the age of queries are both measured with it.
void DNSResolver::setClock(std::function<int64_t()> clock) {
    mClock = std::move(clock);
}

sp<MyUsageEnvironment> DNSResolver::env() const {
    return mService != nullptr ? mService->envir() : mEnv;
}

int DNSResolver::networkType() const {
    const sp<INetEnvironment> net = mService != nullptr ? mService->getNetEnvironment() : mNetEnv;
    return net != nullptr ? net->getNetworkType() : -1;
}

int64_t DNSResolver::nowUs() const {
    return mClock ? mClock() : VLooper::GetNowUs();
}

void DNSResolver::start() {}

void DNSResolver::stop() {
    abandon(true);
}

void DNSResolver::abandon(bool fail) {
    const sp<MyUsageEnvironment> e = env();
    if (mConnection != nullptr) {
        mConnection->disconnect();
        mConnection.clear();
    }
    // The timer holds a bare pointer to this object, so it has to be cancelled before the object
    // goes away.
    if (mCheckTimer != nullptr && e != nullptr)
        e->taskScheduler().unscheduleDelayedTask(mCheckTimer);
    mCheckTimer = nullptr;
    // A requester left waiting would wait for ever (the location client would never resolve its
    // server again). The failures run later on the scheduler thread, never inside stop.
    for (size_t i = 0; fail && e != nullptr && i < mPending.size(); ++i)
        post(e, mPending.valueAt(i).task, -4);
    mPending.clear();
    mOpen = false;
}

// Once a task is given, its outcome arrives through the task itself, even when -1 is returned
// because no socket could be opened. The caller must not complete it a second time.
int DNSResolver::doDNS(const sp<DomainTask>& task) {
    if (task == nullptr)
        return -1;
    char address[16] = {};
    if (localDNS(task->getHost(), address, sizeof(address)) == 0) {
        task->setAddress(address);
        complete(task, 0);
        return 0;
    }
    if (networkType() == -1) {
        complete(task, -4);
        return 0;
    }
    if (openConnection(0) < 0) {
        // Nobody else would ever finish this request.
        complete(task, -4);
        return -1;
    }
    const uint16_t key = obtainKey();
    mPending.add(key, Pending{task, nowUs()});
    // One timer serves the pending queries together. checkTasks clears mCheckTimer when none are
    // left, and the next request starts it again.
    if (mCheckTimer == nullptr)
        mCheckTimer = env()->taskScheduler().scheduleDelayedTask(kFirstCheckUs, checkDNSTaskHandler, this);
    dnsResolve(task, key, 0);
    return 0;
}

int DNSResolver::localDNS(const char* domain, char* buffer, size_t length) {
    if (domain == nullptr || buffer == nullptr || length == 0)
        return -1;
    const ssize_t i = mCache.indexOfKey(Utf8String(domain));
    if (i < 0)
        return -1;
    // An entry counts as stale from the exact moment of expiry, and is dropped here so that doDNS
    // goes on to send a query.
    if (mCache.valueAt(size_t(i)).expiresUs <= nowUs()) {
        mCache.removeItemsAt(size_t(i));
        return -1;
    }
    copyText(buffer, length, mCache.valueAt(size_t(i)).address.string());
    return 0;
}

void DNSResolver::add1(const char* domain, const char* address, uint32_t ttlSeconds) {
    if (ttlSeconds < kMinTtlSeconds)
        ttlSeconds = kMinTtlSeconds;
    if (ttlSeconds > kMaxTtlSeconds)
        ttlSeconds = kMaxTtlSeconds;
    // The 64-bit factor matters: 86400 seconds are 86,400,000,000 microseconds, past 32 bits. A
    // time to live of 5 has become 60 by now.
    mCache.replaceValueFor(Utf8String(domain), CacheEntry{Utf8String(address), nowUs() + ttlSeconds * kUsPerSecond});
}

void DNSResolver::remove1(const char* domain) {
    mCache.removeItem(Utf8String(domain));
}

uint16_t DNSResolver::obtainKey() {
    // An unpredictable id, so that an off-path sender cannot guess which answer we wait for.
    for (;;) {
        uint16_t key = 0;
        if (getrandom(&key, sizeof(key), 0) != ssize_t(sizeof(key)))
            key = uint16_t(VLooper::GetNowUs() ^ (uintptr_t(this) >> 4));
        // Zero is never used, and an id still in mPending would mix up two requests, so either one
        // means another draw.
        if (key != 0 && mPending.indexOfKey(key) < 0)
            return key;
    }
}

// mOpen, not mConnection, tells whether the socket is usable: after a read error incomingData
// leaves the closed object in place, and the next call here replaces it.
int DNSResolver::openConnection(int) {
    if (mOpen)
        return 0;
    const sp<MyUsageEnvironment> e = env();
    if (e == nullptr)
        return -1;
    if (mConnection != nullptr) {
        mConnection->disconnect();
        mConnection.clear();
    }
    const uint16_t port = gResolver.getPort();
    if (NetEnvironment::getNameserver(mServer, sizeof(mServer)) != 0)
        gResolver.getAddress(mServer, sizeof(mServer));
    sp<Connection1> connection = new Connection1(e, mServer, port, mId);
    const int r = connection->openConnection(0);
    if (r < 0) {
        VLOGE("id: %d, openConnection(%d) error", mId, r);
        return r;
    }
    // Set only after the open succeeded, so a failed attempt leaves the resolver closed and a
    // later call tries again.
    mOpen = true;
    mConnection = connection;
    TaskScheduler& sched = e->taskScheduler();
    if (connection->fOutputSocketNum() != connection->fInputSocketNum())
        sched.setBackgroundHandling(connection->fOutputSocketNum(), 0, nullptr, nullptr);
    sched.setBackgroundHandling(connection->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION, incomingDataHandler,
                                this);
    return 0;
}

// Builds a query with one question and sends it. The buffer has room for a 12-byte header, a host
// of at most 64 characters and 6 more bytes. The result of the write is not examined, because
// checkTasks resends whatever stays unanswered.
int DNSResolver::dnsResolve(const sp<DomainTask>& task, uint16_t key, int) {
    const char* domain = task->getHost();
    const size_t n = strlen(domain);
    uint8_t msg[12 + 64 + 6] = {};
    // The id goes out low byte first and parse reads it back the same way. The server merely
    // echoes it, so the order matters only between these two.
    msg[0] = uint8_t(key & 0xFF);
    msg[1] = uint8_t(key >> 8);
    // This bit asks the server to resolve recursively; msg[5] below is the low byte of the
    // question count.
    msg[2] = 0x01;
    msg[5] = 1;
    // Labels: walking from the end, every "." becomes the length of the label behind it.
    uint8_t* name = msg + 12;
    memcpy(name + 1, domain, n);
    uint8_t count = 0;
    for (size_t i = n; i > 0; --i) {
        if (name[i] == '.') {
            name[i] = count;
            count = 0;
        } else {
            ++count;
        }
    }
    // The first label has no dot before it, so its length goes into the byte kept free at the
    // front. "a.bc" becomes 1 a 2 b c 0: n is 4, the closing zero is name[5], and type and class
    // start at name[6], giving 22 bytes in all.
    name[0] = count;
    uint8_t* tail = name + n + 2;
    // Type 1 asks for an IPv4 address and class 1 is the Internet; the high bytes are already
    // zero.
    tail[1] = 1;
    tail[3] = 1;
    if (mConnection != nullptr)
        mConnection->writeData(msg, uint32_t(n + 18), 0);
    return 0;
}

void DNSResolver::onDomainFinish(int result, uint16_t key, const char* address, uint32_t ttlSeconds) {
    // A repeated answer, or one that comes after the query was given up, finds no entry and is
    // ignored.
    const ssize_t i = mPending.indexOfKey(key);
    if (i < 0)
        return;
    const sp<DomainTask> task = mPending.valueAt(size_t(i)).task;
    mPending.removeItemsAt(size_t(i));
    // Only a success touches the cache; a failure is reported without being remembered.
    if (result == 0) {
        remove1(task->getHost());
        task->setAddress(address);
        add1(task->getHost(), task->getAddress(), ttlSeconds);
    }
    complete(task, result);
}

bool DNSResolver::post(const sp<MyUsageEnvironment>& e, const sp<DomainTask>& task, int result) {
    sp<RefCounted> first = task.get();
    sp<RefCounted> second = new DomainResult(result);
    return e != nullptr && e->triggerTask2_l(domainTaskDoneHandler, first, second) != nullptr;
}

// When the scheduler cannot take the completion, the task is completed directly on the calling
// thread, so the requester still hears back.
void DNSResolver::complete(const sp<DomainTask>& task, int result) {
    if (!post(env(), task, result))
        task->complete(result);
}

void DNSResolver::domainTaskDoneHandler(sp<RefCounted>& task, sp<RefCounted>& result) {
    auto* t = static_cast<DomainTask*>(task.get());
    auto* r = static_cast<DomainResult*>(result.get());
    if (t != nullptr && r != nullptr)
        t->complete(r->result);
}

// A message that is cut short or holds no usable address leaves the task pending, so the timer
// resends the query. Only an answer count of zero fails the request at once.
void DNSResolver::parse(const uint8_t* data, size_t length) {
    if (length < 12) {
        VLOGE("id: %d, parse,length: %d", mId, int(length));
        return;
    }
    const uint16_t key = uint16_t(data[0] | data[1] << 8);
    const uint16_t questions = readBE16(data + 4);
    const uint16_t answers = readBE16(data + 6);
    if (answers == 0) {
        VLOGE("id: %d, parse, headerId: %d, header->ancount: %d", mId, key, 0);
        onDomainFinish(-1, key, "");
        return;
    }
    size_t pos = 12;
    for (uint16_t q = 0; q < questions; ++q) {
        const long end = skipName(data, length, pos);
        // Four bytes of type and class follow the name in a question.
        if (end < 0 || size_t(end) + 4 > length) {
            VLOGE("id: %d, invalid answer: %d", mId, int(pos + 1));
            return;
        }
        pos = size_t(end) + 4;
    }
    for (uint16_t a = 0; a < answers; ++a) {
        const long end = skipName(data, length, pos);
        // Type, class, time to live and data length take ten bytes and must be present before they
        // are read.
        if (end < 0 || size_t(end) + 10 > length) {
            VLOGE("id: %d, invalid answer: %d", mId, int(pos + 1));
            return;
        }
        pos = size_t(end);
        const uint16_t type = readBE16(data + pos);
        const uint32_t ttl = readBE32(data + pos + 4);
        const uint16_t dataLength = readBE16(data + pos + 8);
        if (type == 1) {
            if (dataLength != 4 || pos + 14 > length) {
                VLOGE("id: %d, invalid resource", mId);
                return;
            }
            const uint8_t* ip = data + pos + 10;
            char text[16];
            snprintf(text, sizeof(text), "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
            // The first address record settles the request; further ones are not looked at.
            onDomainFinish(0, key, text, ttl);
            return;
        }
        // Records of other types, such as aliases, are stepped over: one with 12 data bytes moves
        // pos by 22.
        pos += 10 + size_t(dataLength);
    }
    VLOGE("id: %d, invalid resource", mId);
}

void DNSResolver::incomingDataHandler(void* clientData, int) {
    static_cast<DNSResolver*>(clientData)->incomingData();
}

void DNSResolver::incomingData() {
    if (mConnection == nullptr)
        return;
    sockaddr_in sender{};
    const int n = mConnection->readData(mBuffer->data(), uint32_t(mBuffer->capacity()), sender, 0);
    if (n < 0) {
        // The pending queries stay filed; checkTasks reopens the socket for them and sends them
        // again.
        mOpen = false;
        mConnection->disconnect();
        return;
    }
    if (n == 0)
        return;
    const uint16_t port = gResolver.getPort();
    // Only the nameserver asked may answer.
    in_addr server{};
    if (ntohs(sender.sin_port) != port || inet_pton(AF_INET, mServer, &server) != 1 ||
        sender.sin_addr.s_addr != server.s_addr)
        return;
    parse(mBuffer->data(), size_t(n));
}

void DNSResolver::checkDNSTaskHandler(void* clientData) {
    static_cast<DNSResolver*>(clientData)->checkTasks();
}

void DNSResolver::checkTasks() {
    if (mPending.isEmpty()) {
        mCheckTimer = nullptr;
        return;
    }
    const int64_t now = nowUs();
    Vector<uint16_t> expired;
    for (size_t i = 0; i < mPending.size(); ++i) {
        const int64_t age = now - mPending.valueAt(i).startUs;
        if (age < kRetryAfterUs)
            continue;
        if (age >= kGiveUpAfterUs) {
            // Collected first and finished after the loop, because onDomainFinish removes the
            // entry from mPending and would shift the indexes being walked.
            expired.push(mPending.keyAt(i));
            continue;
        }
        if (openConnection(0) < 0)
            continue;
        // The resend keeps its id, so a late answer to the earlier copy still matches.
        dnsResolve(mPending.valueAt(i).task, mPending.keyAt(i), 0);
    }
    for (size_t i = 0; i < expired.size(); ++i)
        onDomainFinish(-4, expired[i], "");
    env()->taskScheduler().rescheduleDelayedTask(mCheckTimer, kRetryAfterUs, checkDNSTaskHandler, this);
}

} // namespace vantor
