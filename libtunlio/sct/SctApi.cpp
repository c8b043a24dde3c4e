// The exported SCT calls and the process-wide instance with its three worker threads.
#include "SctClock.h"
#include "SctCore.h"
#include "SctTrace.h"
#include "vantor/SctCarrier.h"

#include <algorithm>
#include <chrono>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Stays set during shutdown until the threads are joined, so a start in that interval finds an
// instance and returns 0.
SctInstance* g_instance = nullptr; // guarded by sct_lock()

using Clock = std::chrono::steady_clock;
// How long cleanup lets live connections finish their close exchange.
constexpr std::chrono::milliseconds kCloseGrace{300};

// An empty list is a sentinel linked to itself, so walking it ends where it began and linking
// needs no null checks.
void initSentinel(SctSocket* s) {
    memset(static_cast<void*>(s), 0, sizeof *s);
    s->state = SCT_STATE_SENTINEL;
    s->next = s->prev = s;
    s->nextSendTime = kSctIdle;
}

// One call: holds the instance lock for its whole duration (released while a wrapper waits).
struct Call {
    // Declared before the instance pointer, so the lock is held by the time g_instance is read.
    std::unique_lock<std::mutex> lock{sct_lock()};
    SctInstance* in = sct_instance();
    SctSocket* find(int id) const { return in ? sl_findsocket(in, id) : nullptr; }
    // Waits for an event of the layer, at most until the deadline; the instance may have gone.
    void waitUntil(Clock::time_point deadline) {
        // The lock is released during the wait, so a socket pointer found earlier may be stale
        // afterwards. Callers look the socket up again by id.
        sct_callers().wait_until(lock, deadline);
        in = sct_instance();
    }
};

// Repeats a call while retry(result) holds and the time-out has not passed. Between attempts it
// sleeps until the layer reports something the call may be waiting for (an ACK that frees send
// room, a complete message, a state change, a connection to accept).
template <typename Fn, typename Retry> int retryUntil(int timeoutMs, Fn fn, Retry retry) {
    // The first attempt is made before the clock is checked, so a time-out of zero or less means
    // one try without waiting. The attempt gets the id and not a pointer, because each wait gives
    // up the lock.
    Call c;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    int r = fn(c);
    while (retry(r) && Clock::now() < deadline) {
        c.waitUntil(deadline);
        r = fn(c);
    }
    return r;
}

bool negative(int r) {
    return r < 0;
}

// Returns 1 for a new instance and 0 if one exists. The instance is initialised, marked running
// and published before the first thread starts, and the lock is held until all three thread
// members are assigned.
int startInstance() {
    std::lock_guard<std::mutex> guard(sct_lock());
    if (g_instance)
        return 0;
    auto* in = new SctInstance();
    sct_instance_init(in);
    in->running = 1;
    g_instance = in;
    in->recvThread = std::thread(recvworker, in);
    in->sendThread = std::thread(sendworker, in);
    in->patrolThread = std::thread(patrolworker, in);
    return 1;
}

// Shuts down in three stages: a grace period for live connections, then marking the instance as
// stopped, then joining the patrol thread without the lock. Returns 1 only to the caller that did
// the work.
int stopInstance() {
    SctInstance* in;
    {
        // The block ends the lock before the join; a worker that needs the lock to finish would
        // otherwise block it for good.
        Call c;
        in = c.in;
        if (!in)
            return 0;
        // Live connections are closed with the shutdown exchange, so that their peers learn of
        // it now rather than by their expiry; what is still unsent gets a short grace.
        const Clock::time_point deadline = Clock::now() + kCloseGrace;
        // Each wait lasts at most 10 ms, or less near the deadline, so the connections are checked
        // again even if nothing is signalled. A second caller may stop the instance meanwhile,
        // hence the test of c.in on each round.
        while (c.in && !sct_close_connections(c.in, sct_now_ns(), false) && Clock::now() < deadline)
            c.waitUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(10)));
        // Another caller has finished or begun the shutdown, and the saved pointer may already be
        // deleted, so it must not be touched.
        if (!c.in)
            return 0;
        sct_close_connections(in, sct_now_ns(), true);
        // Cleared before the callers are woken: sct_instance() now gives null, so their retries
        // fail to find the socket and end.
        in->running = 0;
        sendtick(in);
        sct_wake_callers();
    }
    in->patrolThread.join(); // it waits for the other two and frees everything
    std::lock_guard<std::mutex> guard(sct_lock());
    g_instance = nullptr;
    delete in;
    return 1;
}

// Returns 0 where waiting cannot help, such as an unknown id or a connection past the connected
// state, and -1 where a later try may succeed, such as a full window. The time-out wrappers retry
// on the negative value only. A packed message gives up kSctHeaderSize more bytes of payload per
// packet.
int sendLocked(Call& c, int id, const SCTFragment* frags, int count, bool packed) {
    SctSocket* s = c.find(id);
    if (!s || !frags || s->state > SCT_STATE_CONNECTED)
        return 0;
    if (s->state < SCT_STATE_CONNECTED || count <= 0 || s->sndQ.count >= s->sendWindow)
        return -1;
    const int payload = s->mss - kSctPayloadOverhead - (packed ? kSctHeaderSize : 0);
    return sct_queue_message(c.in, s, frags, count, payload);
}

int recvLocked(Call& c, int id, char* buffer, int length) {
    SctSocket* s = c.find(id);
    if (!s)
        return 0;
    if (!buffer || s->state < SCT_STATE_CONNECTED || length <= 0)
        return -1;
    // Complete messages stay readable after the connection has left the connected state; 0 for its
    // end is returned once none are left.
    if (s->completeMsgs <= 0)
        return s->state == SCT_STATE_CONNECTED ? -1 : 0;
    return sct_read_message(c.in, s, buffer, length);
}

// Gives 0 if the id is unknown or not listening and a negative value while no connection is ready.
// The peer length is written only on success.
int acceptLocked(Call& c, int id, struct sockaddr_in* peer, int* peerLength) {
    SctSocket* s = c.find(id);
    if (!s || s->state != SCT_STATE_LISTENING)
        return 0;
    const int32_t accepted = sct_take_accepted(s, peer);
    if (accepted >= 0 && peerLength)
        *peerLength = int(sizeof(sockaddr_in));
    return accepted;
}

void startConnect(SctInstance* in, SctSocket* s, const char* address, uint16_t port) {
    // The order matters: the short-circuit keeps a socket that is not bound, or whose address was
    // refused, from being attached to a port. A failure is only traced, so callers have to judge
    // by the socket state.
    if (s->state != SCT_STATE_BOUND || !sl_connect(s, address, port) || !pl_puttoport(in, s, nullptr))
        SCT_TRACE();
}
} // namespace

void sct_instance_init(SctInstance* in) {
    initSentinel(&in->sockList);
    initSentinel(&in->trash);
    sq_init(&in->pool);
    if (getrandom(in->cookieSecret, sizeof in->cookieSecret, 0) != sizeof in->cookieSecret)
        SCT_TRACE();
    in->sendEventSet = false;
    in->sockCount = 0;
    in->running = 0;
}

std::mutex& sct_lock() {
    static std::mutex* lock = new std::mutex; // never destroyed: a late caller finds it intact
    return *lock;
}

std::condition_variable& sct_callers() {
    static std::condition_variable* callers = new std::condition_variable; // as the lock
    return *callers;
}

int32_t sct_socket_count() {
    Call c;
    return c.in ? c.in->sockCount : 0;
}

// Call with sct_lock() held. It gives null as soon as shutdown clears running, although the object
// still exists until the join is over.
SctInstance* sct_instance() {
    return g_instance && g_instance->running ? g_instance : nullptr;
}

// Takes the lock itself, so a caller must not hold it; the mutex is not recursive.
void sct_close_udp_when_unused(int udp) {
    if (udp < 0)
        return;
    std::lock_guard<std::mutex> guard(sct_lock());
    SctInstance* in = sct_instance();
    // A descriptor still used by a port is only noted in handedUdp, because closing it here would
    // pull it away from that port's sockets.
    if (in && pl_udpinuse(in, udp)) {
        in->handedUdp.push_back(udp);
        return;
    }
    close(udp);
}

extern "C" {

// Operation 11 locks here, while 10 and 12 lock inside the functions they call and would deadlock
// if the lock were taken for the whole switch.
int SCTGlobalOperate(int op, void** instance) {
    switch (op) {
    case 10:
        return startInstance();
    case 11: {
        std::lock_guard<std::mutex> guard(sct_lock());
        SctInstance* in = sct_instance();
        if (!in || !instance)
            return 0;
        *instance = in;
        return 1;
    }
    case 12:
        return stopInstance();
    default:
        return 0;
    }
}

// Returns 1 whether it created the instance or found one running.
int startup(void) {
    SCTGlobalOperate(10, nullptr);
    return 1;
}

int cleanup(void) {
    SCTGlobalOperate(12, nullptr);
    return 1;
}

int SCTOpen(void) {
    Call c;
    if (!c.in)
        return 0;
    SctSocket* s = newsctsocket(c.in);
    if (!s)
        return 0;
    sl_addsocket(c.in, s);
    return s->id;
}

int SCTBind(int id, int udpSocket) {
    Call c;
    SctSocket* s = c.find(id);
    if (!s || s->state != SCT_STATE_OPENED)
        return -1;
    int type = 0;
    socklen_t len = sizeof type;
    // The descriptor must be a datagram socket that already has a local port; port 0 means that it
    // has not been bound.
    if (getsockopt(udpSocket, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM ||
        get_socket_port(udpSocket) == 0)
        return -1;
    return sl_bindsocket(s, udpSocket);
}

int SCTListen(int id, int backlog) {
    Call c;
    SctSocket* s = c.find(id);
    if (!s || s->state != SCT_STATE_BOUND)
        return -1;
    // One UDP socket can have one listener, so a second listen on the same descriptor is refused
    // before the port is touched.
    for (SctPort* p : c.in->ports)
        if (p->udp == s->udp && p->listener)
            return -1;
    SctPort* port = nullptr;
    if (!pl_puttoport(c.in, s, &port))
        return -1;
    port->listener = s;
    s->hs.state = 8;
    s->hs.backlogLimit = backlog;
    s->hs.backlogCount = 0;
    // The listener's own handshake record is the head of its backlog list, linked to itself while
    // the list is empty.
    s->hs.next = s->hs.prev = &s->hs;
    s->state = SCT_STATE_LISTENING;
    return 1;
}

int SCTAccept(int id, struct sockaddr_in* peer, int* peerLength) {
    Call c;
    return acceptLocked(c, id, peer, peerLength);
}

int SCTAcceptTimeOut(int id, struct sockaddr_in* peer, int* peerLength, int timeoutMs) {
    // A result of 0, for a socket that is gone or not listening, ends the wait at once.
    return retryUntil(
        timeoutMs, [&](Call& c) { return acceptLocked(c, id, peer, peerLength); }, negative);
}

int SCTConnectTimeOut(int id, const char* address, uint16_t port, int timeoutMs) {
    Call c;
    SctSocket* s = c.find(id);
    if (!s)
        return -1;
    const uint64_t deadline = sct_now_ns() + uint64_t(timeoutMs > 0 ? timeoutMs : 0) * kMs;
    startConnect(c.in, s, address, port);
    for (;;) {
        // Found again on each round, since the wait released the lock and the socket may have been
        // removed.
        s = c.find(id);
        if (!s)
            return -1;
        if (s->state == SCT_STATE_CONNECTED)
            return 1;
        const uint64_t now = sct_now_ns();
        // A time-out also closes the socket, so the same id cannot be used for another attempt;
        // startConnect requires the bound state.
        if (now > deadline || s->state > SCT_STATE_CONNECTED) {
            setsocketstatus(s, SCT_STATE_CLOSED);
            return -1;
        }
        // The extra nanosecond carries the wake-up past the deadline, because the check above
        // needs now to be greater than it. The subtraction cannot wrap, as now is at most the
        // deadline here.
        c.waitUntil(Clock::now() + std::chrono::nanoseconds(deadline - now + 1));
    }
}

// Returns -1 even when the attempt has begun; progress can be followed with option 4 of
// SCTGetOption.
int SCTConnectNoBlock(int id, const char* address, uint16_t port) {
    Call c;
    if (SctSocket* s = c.find(id))
        startConnect(c.in, s, address, port);
    return -1;
}

// The address is compared in network byte order, as stored in sockaddr_in, but the port is
// expected in host order.
int SCTCheckConnection(uint32_t address, uint16_t port) {
    Call c;
    if (!c.in)
        return 0;
    for (SctSocket* s = c.in->sockList.next; s != &c.in->sockList; s = s->next)
        if (s->state == SCT_STATE_CONNECTED && s->peerAddr.sin_addr.s_addr == address &&
            ntohs(s->peerAddr.sin_port) == port)
            return 1;
    return 0;
}

int SCTSend(int id, const char* buffer, int length) {
    SCTFragment one{buffer, length};
    Call c;
    // A null buffer is passed on as null fragments, which sendLocked answers with 0, so the timed
    // variant does not retry it.
    return sendLocked(c, id, buffer ? &one : nullptr, 1, false);
}

int SCTSendTimeOut(int id, const char* buffer, int length, int timeoutMs) {
    SCTFragment one{buffer, length};
    return retryUntil(
        timeoutMs, [&](Call& c) { return sendLocked(c, id, buffer ? &one : nullptr, 1, false); }, negative);
}

int SCTDiscreteSend(int id, const SCTFragment* fragments, int count) {
    Call c;
    return sendLocked(c, id, fragments, count, true);
}

int SCTDiscreteSendTimeOut(int id, const SCTFragment* fragments, int count, int timeoutMs) {
    return retryUntil(
        timeoutMs, [&](Call& c) { return sendLocked(c, id, fragments, count, true); }, negative);
}

int SCTRecv(int id, char* buffer, int length) {
    Call c;
    return recvLocked(c, id, buffer, length);
}

int SCTRecvTimeOut(int id, char* buffer, int length, int timeoutMs) {
    // Retries on exactly -1, unlike the send wrappers; another negative result from reading a
    // message ends the wait.
    return retryUntil(
        timeoutMs, [&](Call& c) { return recvLocked(c, id, buffer, length); }, [](int r) { return r == -1; });
}

// Takes raw packets queued on a local port rather than messages of a connection. A packet longer
// than the buffer is cut and its rest is lost. An empty one is consumed but reported as -1, like
// an empty queue.
int SCTRecvMsgByPort(uint16_t localPort, char* buffer, int length, struct sockaddr_in* from) {
    Call c;
    if (!c.in)
        return 0;
    SctPort* port = pl_findport(c.in, localPort);
    if (!port)
        return 0;
    SctPacket* p = sq_first(&port->raw);
    if (!p || length <= 0 || !buffer)
        return -1;
    sq_unlink(&port->raw, p);
    int n = p->length < length ? p->length : length;
    memcpy(buffer, p->data, size_t(n));
    if (from)
        *from = p->addr;
    // The packet goes back to the pool last, after its data and address have been copied out.
    putusedpacket(c.in, p, sct_now_ns() / kSec);
    return n > 0 ? n : -1;
}

int SCTClose(int* id) {
    Call c;
    SctSocket* s = id ? c.find(*id) : nullptr;
    if (!s)
        return 0;
    s->closedByApp = 1;
    // A connected socket is marked to drain, with the time noted, before its state changes, so
    // data still queued can be sent first.
    if (s->state == SCT_STATE_CONNECTED) {
        s->drainOnClose = 1;
        s->closeTime = sct_now_ns();
    }
    if (s->state <= 32)
        setsocketstatus(s, SCT_STATE_CLOSING);
    *id = 0;
    return 1;
}

int SCTSetOption(int id, int option, int value) {
    Call c;
    SctSocket* s = c.find(id);
    if (!s)
        return 0;
    const int payload = s->mss - kSctPayloadOverhead;
    if (option == 1) {
        int n = value / payload;
        // The byte value becomes whole packets, with both limits exclusive. With a payload of
        // 1400, 30720 / 1400 is 21, so the smallest accepted value is 30800, or 22 packets.
        if (30720 / payload < n && n < s->maxSendWindow) {
            s->sendWindow = n;
            return 1;
        }
        return 0;
    }
    if (option == 3) {
        if ((s->state != SCT_STATE_OPENED && s->state != SCT_STATE_BOUND) || value < 201 || value > 1447)
            return 0;
        s->mss = value - 14;
        // Keeps the window about the same size in bytes; payload still has the value from before
        // the change. With an old payload of 1400 and a window of 100, a value of 758 gives 100 *
        // 1400 / 700 + 1 = 201 packets.
        s->sendWindow = s->sendWindow * payload / (value - 58) + 1;
        return 1;
    }
    return 0;
}

int SCTGetOption(int id, int option, int* value) {
    Call c;
    if (!c.in)
        return 0;
    // Cleared before the lookup, so an unknown id leaves 0 in the output rather than an old value.
    if (value)
        *value = 0;
    SctSocket* s = c.find(id);
    if (!s || !value)
        return 0;
    switch (option) {
    // Reports whole packets in bytes, so it can be less than what was set: 31000 with a payload of
    // 1400 reads back as 30800.
    case 1:
        *value = (s->mss - kSctPayloadOverhead) * s->sendWindow;
        return 1;
    case 3:
        *value = s->mss + 14;
        return 1;
    case 4:
        *value = int(s->state);
        return 1;
    case 5:
        *value = s->completeMsgs;
        return 1;
    // How full the send window is, in percent: 50 queued packets in a window of 200 give 25.
    case 6:
        *value = s->sndQ.count * 100 / s->sendWindow;
        return 1;
    default:
        return 0;
    }
}

} // extern "C"
