/*
 * Carries TCP connections accepted on loopback listeners over peer links, with one channel number
 * per connection. A maintenance thread asks for a link for forwards that have none and sends
 * queued close messages; a socket thread polls listeners and connections, hands bytes read from
 * TCP to NatClient_Send and writes bytes that came over the link. Those arrive through
 * Forwarder_OnChannelData, which puts them in the connection's queue for the socket thread. Both
 * threads copy the lists of shared pointers under a lock and work on the copies, so an entry
 * outlives its removal from the list.
 */
#include "PortForwarder.h"

#include "LinkData.h"
#include "P2pSocket.h"
#include "P2pTime.h"
#include "RecordQueue.h"
#include "TrafficStats.h"
#include "WireBytes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Connection ids run from 1 to 65534, so this channel cannot collide with one.
constexpr int kControlChannel = 0xFFFF;
constexpr int kOpenType = 0xFF01;
constexpr int kCloseType = 0xFF02;
// Bytes 0 and 1 hold the connection id, 2 to 21 the host text, 22 and 23 the port.
constexpr int kControlSize = 24;
constexpr int kSendQueueBytes = 102400;
constexpr int kCloseQueueBytes = 20480;
constexpr int kReceiveChunk = 10400;
// Applied to listeners and to connections separately, so one poll covers up to 128 sockets.
constexpr int kMaxPolled = 64;

// The fields that change (link slot, state, last attempt, removed) are read and written under the
// forward-list lock; the listener is closed by the last holder, so a thread polling it keeps it valid.
struct ForwardEntry {
    int linkSlot = 0;
    int state = 0;
    int64_t lastAttempt = 0; // microseconds, 0 = never
    // Tells the maintenance thread, which may still hold this entry from its copy of the list, not
    // to give it a link.
    bool removed = false;
    int listener = 0;
    uint16_t localPort = 0;
    char deviceId[100] = {};
    char targetHost[20] = {};
    uint16_t targetPort = 0;
    TrafficStats traffic;
    ~ForwardEntry() { Sock_Close(&listener); }
};

// The socket thread alone reads, writes and closes the socket while it runs. Link handlers reach a
// connection from outside just to push into sendQueue or to set closing.
struct ForwardConnection {
    int socket = 0;
    int linkSlot = 0;
    uint16_t id = 0;
    char targetHost[20] = {};
    uint16_t targetPort = 0;
    RecordQueue* sendQueue = nullptr;
    int headSent = 0; // bytes of the oldest queued record already sent to the TCP client
    bool opened = false;
    // Stops reading from the client, but bytes already queued for it are still sent before the
    // connection goes.
    std::atomic<bool> closing{false};
    int64_t created = 0;
    ~ForwardConnection() {
        Sock_Close(&socket);
        RecordQueue_Free(sendQueue);
    }
};

using ForwardPtr = std::shared_ptr<ForwardEntry>;
using ConnectionPtr = std::shared_ptr<ForwardConnection>;

// forwardsLock guards the forwards, connectionsLock the connections. They are not held together
// here, and no NatClient call is made under either: the link handlers take both in turn, so a call
// that led back into one would lock a mutex its thread already holds.
struct Forwarder {
    std::atomic<bool> running{false};
    std::thread maintenance, sockets;
    std::mutex forwardsLock, connectionsLock;
    std::list<ForwardPtr> forwards;       // newest first
    std::list<ConnectionPtr> connections; // newest first
    uint16_t nextId = 0;
    RecordQueue* closeNotices = nullptr;
    TrafficStats overall;
    std::atomic<int> retryMs{30000};
};

Forwarder& F() {
    static Forwarder* f = new Forwarder;
    return *f;
}

// Slot 0 marks a forward without a link, so it is turned away first; it would otherwise match the
// first unlinked forward.
ForwardPtr forwardBySlot(int slotId) {
    if (slotId <= 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(F().forwardsLock);
    for (auto& f : F().forwards)
        if (f->linkSlot == slotId)
            return f;
    return nullptr;
}

ForwardPtr forwardByPort(int localPort) {
    std::lock_guard<std::mutex> guard(F().forwardsLock);
    for (auto& f : F().forwards)
        if (f->localPort == localPort)
            return f;
    return nullptr;
}

ConnectionPtr connectionOf(int slotId, int id) {
    std::lock_guard<std::mutex> guard(F().connectionsLock);
    for (auto& c : F().connections)
        if (c->linkSlot == slotId && c->id == id)
            return c;
    return nullptr;
}

// Called under connectionsLock. Counts up to 65534 and then starts again at 1, which leaves out 0
// and the control channel.
uint16_t takeConnectionId() {
    Forwarder& f = F();
    f.nextId = f.nextId >= 65534 ? 1 : uint16_t(f.nextId + 1);
    return f.nextId;
}

// The message starts zeroed, so a close, which passes no host and port 0, sends those fields as
// zeros.
int sendControl(int slotId, int type, uint16_t id, const char* host, uint16_t port, int ackWanted) {
    uint8_t m[kControlSize] = {};
    PutBe16(m, id);
    if (host)
        Text_CopyBounded(reinterpret_cast<char*>(m + 2), 20, "%s", host);
    PutBe16(m + 22, port);
    return NatClient_Send(slotId, kControlChannel, type, m, sizeof m, ackWanted, 0);
}

void sendClose(const ForwardConnection& c) {
    sendControl(c.linkSlot, kCloseType, c.id, nullptr, 0, 1);
}

bool sendOpen(ForwardConnection& c) {
    return sendControl(c.linkSlot, kOpenType, c.id, c.targetHost, c.targetPort, 1) > 0;
}

// The listener serves this machine only: on all interfaces it would open the device to the LAN.
int listenLoopback(int port) {
    return Sock_ListenTcpOn("127.0.0.1", port);
}

// Creates the connection of an accepted socket; false when the forward has no link.
bool createConnection(const ForwardPtr& forward, int socket) {
    Forwarder& f = F();
    auto c = std::make_shared<ForwardConnection>();
    {
        // Slot and target are copied together, so the connection stays with the link it began on
        // even if the forward gets another one later.
        std::lock_guard<std::mutex> guard(f.forwardsLock);
        if (forward->linkSlot <= 0)
            return false;
        c->linkSlot = forward->linkSlot;
        memcpy(c->targetHost, forward->targetHost, sizeof c->targetHost);
        c->targetPort = forward->targetPort;
    }
    c->sendQueue = RecordQueue_Create(kSendQueueBytes);
    if (!c->sendQueue)
        return false;
    // Ownership passes here, after the last failing return. Taken earlier, the socket would be
    // closed by the destructor and again by the caller, which closes it on false.
    c->socket = socket;
    c->created = P2pTime_NowMicros();
    {
        std::lock_guard<std::mutex> guard(f.connectionsLock);
        c->id = takeConnectionId();
        // Listed before the open message goes out, so an answer that comes back at once finds its
        // connection.
        f.connections.push_front(c);
    }
    // Port 0 leaves opened false, and forwardData then reads the client's first bytes as a SOCKS4
    // request. A failed open still returns true because the connection owns the socket; the next
    // turn removes it, its queue being empty.
    if (c->targetPort) {
        if (sendOpen(*c))
            c->opened = true;
        else
            c->closing = true;
    }
    return true;
}

// Forwards TCP data to the device; false when the connection must close.
bool forwardData(ForwardConnection& c, const uint8_t* data, int length) {
    // Finds nothing once the link is down or the forward was removed, which ends the connection at
    // its next read.
    ForwardPtr forward = forwardBySlot(c.linkSlot);
    if (!forward)
        return false;
    if (c.opened) {
        // These bytes have already left the TCP socket, so carrying on after a failed send would
        // leave a gap in the stream.
        if (NatClient_Send(c.linkSlot, c.id, 0, data, length, 1, 0) <= 0)
            return false;
        TrafficStats_Add(&F().overall, 0, length);
        TrafficStats_Add(&forward->traffic, 0, length);
        return true;
    }
    // SOCKS4 mode: the first message must be a CONNECT request of at least its 8 fixed bytes.
    if (length < 8 || data[0] != 4 || data[1] != 1)
        return false;
    // Bytes 2 and 3 are the port (0x01 0xBB gives 443) and 4 to 7 the IPv4 address, kept in
    // network order for inet_ntop. Its longest text needs 16 bytes with the terminator, so it fits
    // in 20.
    c.targetPort = uint16_t(GetBe16(data + 2));
    in_addr address;
    memcpy(&address, data + 4, 4);
    inet_ntop(AF_INET, &address, c.targetHost, sizeof c.targetHost);
    if (!sendOpen(c))
        return false;
    c.opened = true;
    uint8_t reply[8];
    memcpy(reply, data, 8);
    // A SOCKS4 reply has version 0 and code 90 for a granted request; the other six bytes repeat
    // the request.
    reply[0] = 0;
    reply[1] = 90;
    if (Sock_SendAll(c.socket, reply, sizeof reply) != int(sizeof reply)) {
        // The device has been told to open by now, so it must also be told to close.
        sendClose(c);
        return false;
    }
    return true;
}

// Sends the oldest queued record, keeping what the socket did not take for the next turn.
void flushOne(ForwardConnection& c) {
    QueueRecord r{};
    if (!RecordQueue_Peek(c.sendQueue, &r))
        return;
    // Of a 1000-byte record with 600 bytes taken, the next turn sends the last 400. The data is
    // used outside the queue's lock, which works because this thread is the one that pops and
    // clears. MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE.
    const long n = send(c.socket, r.data + c.headSent, r.length - uint32_t(c.headSent), MSG_NOSIGNAL);
    if (n > 0) {
        c.headSent += int(n);
        if (c.headSent >= int(r.length)) {
            RecordQueue_Pop(c.sendQueue);
            c.headSent = 0;
        }
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // Without this, socketTurn would keep the closing connection, waiting for the queue to drain.
    RecordQueue_Clear(c.sendQueue);
    c.headSent = 0;
    sendClose(c);
    c.closing = true;
}

// Reads one chunk per turn, so a busy connection cannot hold up the others. Zero bytes mean that
// the client has finished sending, and end the connection as an error does.
void readOne(ForwardConnection& c) {
    uint8_t buffer[kReceiveChunk];
    const long n = recv(c.socket, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        sendClose(c);
        Sock_Close(&c.socket);
        c.closing = true;
        return;
    }
    // No close message is needed here: forwardData fails when the link is gone, when a send
    // failed, before an open was sent, or after sending the close itself.
    if (!forwardData(c, buffer, int(n))) {
        c.closing = true;
        Sock_Close(&c.socket);
    }
}

void socketTurn() {
    Forwarder& f = F();
    std::vector<ConnectionPtr> connections;
    {
        std::lock_guard<std::mutex> guard(f.connectionsLock);
        // A closing connection with an open socket stays until its queue is empty, so bytes that
        // came before the close still reach the client.
        f.connections.remove_if([](const ConnectionPtr& c) {
            return c->closing && (c->socket <= 0 || RecordQueue_Count(c->sendQueue) == 0);
        });
        connections.assign(f.connections.begin(), f.connections.end());
    }
    std::vector<ForwardPtr> forwards;
    {
        std::lock_guard<std::mutex> guard(f.forwardsLock);
        forwards.assign(f.forwards.begin(), f.forwards.end());
    }
    std::vector<pollfd> fds;
    std::vector<ForwardPtr> listeners;
    std::vector<ConnectionPtr> polled;
    for (auto& fw : forwards) {
        if (fw->listener > 0 && int(listeners.size()) < kMaxPolled) {
            fds.push_back(pollfd{fw->listener, POLLIN, 0});
            listeners.push_back(fw);
        }
    }
    for (auto& c : connections) {
        if (c->socket <= 0 || int(polled.size()) >= kMaxPolled)
            continue;
        short events = c->closing ? 0 : POLLIN;
        // Asked for only while data waits: an idle socket is nearly always writable, and poll
        // would return at once, turn after turn.
        if (RecordQueue_Count(c->sendQueue) > 0)
            events |= POLLOUT;
        if (!events)
            continue;
        fds.push_back(pollfd{c->socket, events, 0});
        polled.push_back(c);
    }
    if (fds.empty()) {
        P2pTime_PreciseWait(20000);
        return;
    }
    // A push into a queue does not wake this poll. The 20 ms limit bounds how long new data,
    // forwards and connections wait for the next set.
    const int r = poll(fds.data(), fds.size(), 20);
    if (r < 0) {
        P2pTime_PreciseWait(10000);
        return;
    }
    // Listeners fill the front of fds in the same order as their own vector; connections follow
    // from index listeners.size().
    for (size_t i = 0; i < listeners.size(); ++i) {
        if (!(fds[i].revents & POLLIN))
            continue;
        int s = accept4(listeners[i]->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0)
            continue;
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, and a
        // blocking send or recv would stall every connection.
        Sock_SetNonBlocking(s, true);
        Sock_SetBufferSizes(s, 0, 7800);
        if (!createConnection(listeners[i], s))
            Sock_Close(&s);
    }
    for (size_t i = 0; i < polled.size(); ++i) {
        const short revents = fds[listeners.size() + i].revents;
        ForwardConnection& c = *polled[i];
        // Writing comes first; a connection that is also readable waits for a turn without
        // POLLOUT. Hang-ups and errors go to readOne, where recv reports them.
        if (revents & POLLOUT)
            flushOne(c);
        else if (revents & (POLLIN | POLLHUP | POLLERR))
            readOne(c);
    }
}

void socketThread() {
    while (F().running)
        socketTurn();
}

void maintenanceThread() {
    Forwarder& f = F();
    while (f.running) {
        TrafficStats_Add(&f.overall, 0, 0);
        int slot = 0, id = 0, unused = 0;
        char text[8];
        // Sends the notices queued by Forwarder_OnChannelData. The channel passed through a 16-bit
        // signed value: 40000 was stored as -25536, and the cast to uint16_t gives 40000 back.
        while (RecordQueue_PopInto(f.closeNotices, text, sizeof text, &slot, &id, &unused) > 0)
            sendControl(slot, kCloseType, uint16_t(id), nullptr, 0, 0);
        if (NatClient_IsReady() == 1) {
            std::vector<ForwardPtr> forwards;
            {
                std::lock_guard<std::mutex> guard(f.forwardsLock);
                forwards.assign(f.forwards.begin(), f.forwards.end());
            }
            const int64_t now = P2pTime_NowMicros();
            for (auto& fw : forwards) {
                bool linked, waiting;
                {
                    // At 30000 ms a forward waits 30,000,000 microseconds after its last attempt;
                    // one with lastAttempt 0 is tried at once.
                    std::lock_guard<std::mutex> guard(f.forwardsLock);
                    linked = fw->linkSlot > 0;
                    waiting = fw->removed || (fw->lastAttempt && now - fw->lastAttempt < int64_t(f.retryMs) * 1000);
                }
                if (linked) {
                    TrafficStats_Add(&fw->traffic, 0, 0);
                    continue;
                }
                if (waiting)
                    continue;
                const int slot = NatClient_Connect(fw->deviceId, 0);
                bool removed;
                {
                    // The lock was released during the connect call, so removal is checked again
                    // before the slot is stored. Failed attempts set lastAttempt too, which spaces
                    // out the retries.
                    std::lock_guard<std::mutex> guard(f.forwardsLock);
                    removed = fw->removed;
                    if (!removed) {
                        fw->state = 0;
                        fw->linkSlot = slot > 0 ? slot : 0;
                        fw->lastAttempt = now;
                    }
                }
                if (removed && slot > 0) // removed while its link was being asked for
                    NatClient_CloseLink(slot);
            }
        }
        P2pTime_PreciseWait(20000);
    }
}

// Forward-list lock held. Marks a forward that left the list and takes its link slot; the caller
// closes the link, and the listener closes with the last holder of the forward.
int dropForward(ForwardEntry& fw) {
    fw.removed = true;
    const int slot = fw.linkSlot;
    fw.linkSlot = 0;
    return slot;
}

} // namespace

void Forwarder_Start() {
    Forwarder& f = F();
    if (f.running)
        return;
    {
        std::lock_guard<std::mutex> guard(f.forwardsLock);
        f.nextId = 0;
    }
    TrafficStats_Start(&f.overall);
    RecordQueue_Free(f.closeNotices);
    f.closeNotices = RecordQueue_Create(kCloseQueueBytes);
    // Set before the threads start, because their loops end as soon as they see false.
    f.running = true;
    f.maintenance = std::thread(maintenanceThread);
    f.sockets = std::thread(socketThread);
}

void Forwarder_Stop() {
    Forwarder& f = F();
    if (!f.running.exchange(false))
        return;
    // Both threads must be gone before the queue is freed and the lists are cleared, since they
    // use them.
    f.maintenance.join();
    f.sockets.join();
    RecordQueue_Free(f.closeNotices);
    f.closeNotices = nullptr;
    {
        std::lock_guard<std::mutex> guard(f.connectionsLock);
        f.connections.clear();
    }
    std::vector<int> slots;
    {
        std::lock_guard<std::mutex> guard(f.forwardsLock);
        for (auto& fw : f.forwards)
            slots.push_back(dropForward(*fw));
        f.forwards.clear();
    }
    for (int slot : slots)
        if (slot > 0)
            NatClient_CloseLink(slot);
}

bool Forwarder_Running() {
    return F().running;
}

void Forwarder_SetRetryInterval(int milliseconds) {
    F().retryMs = milliseconds;
}

// The forward stays listed without a slot, so the maintenance thread asks for a new link once the
// retry interval since the last attempt is over. The reason is kept for P2P_GetForwardState.
void Forwarder_OnLinkDown(int slotId, int reason) {
    Forwarder& f = F();
    {
        std::lock_guard<std::mutex> guard(f.forwardsLock);
        for (auto& fw : f.forwards)
            if (fw->linkSlot == slotId) {
                fw->linkSlot = 0;
                fw->state = reason;
            }
    }
    std::lock_guard<std::mutex> guard(f.connectionsLock);
    for (auto& c : f.connections)
        if (c->linkSlot == slotId)
            c->closing = true;
}

int Forwarder_OnChannelData(int slotId, int channel, int type, const void* data, int length) {
    (void)type;
    Forwarder& f = F();
    TrafficStats_Add(&f.overall, length, 0);
    if (ForwardPtr fw = forwardBySlot(slotId))
        TrafficStats_Add(&fw->traffic, length, 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A control message of two bytes or more counts as a close of the id it begins with, whatever
    // its type.
    if (channel == kControlChannel) {
        if (length >= 2)
            if (ConnectionPtr c = connectionOf(slotId, int(GetBe16(bytes))))
                c->closing = true;
        return 0;
    }
    // The push result goes back to the caller, so a full queue shows as a negative value.
    if (ConnectionPtr c = connectionOf(slotId, channel))
        return RecordQueue_Push(c->sendQueue, data, length, 0, 0, 0);
    // No connection has this channel, so the peer is asked to close it, by way of the maintenance
    // thread.
    RecordQueue_Push(f.closeNotices, "CLOSE", 5, slotId, channel, 0);
    return 0;
}

// Returns the local port, 0 when that port already has a forward, or -1 when no listener could be
// opened. Local port 0 tries up to 100 random ports. The link itself is left to the maintenance
// thread.
int P2P_AddForward(const char* deviceId, const char* targetHost, int targetPort, int localPort) {
    Forwarder& f = F();
    if (forwardByPort(localPort) && localPort != 0)
        return 0;
    int listener = 0;
    if (localPort) {
        listener = listenLoopback(localPort);
    } else {
        for (int i = 0; i < 100 && !listener; ++i) {
            const int port = P2pTime_RandomInRange(2000, 65534);
            if (!forwardByPort(port))
                listener = listenLoopback(port);
            if (!listener)
                P2pTime_PreciseWait(1000);
        }
    }
    if (!listener)
        return -1;
    Sock_SetNonBlocking(listener, true);
    auto fw = std::make_shared<ForwardEntry>();
    fw->listener = listener;
    fw->localPort = uint16_t(Sock_LocalPort(listener));
    Text_CopyBounded(fw->deviceId, sizeof fw->deviceId, "%s", deviceId);
    Text_CopyBounded(fw->targetHost, sizeof fw->targetHost, "%s", targetHost);
    fw->targetPort = uint16_t(targetPort);
    TrafficStats_Start(&fw->traffic);
    std::lock_guard<std::mutex> guard(f.forwardsLock);
    f.forwards.push_front(fw);
    return fw->localPort;
}

void P2P_RemoveForward(int localPort) {
    Forwarder& f = F();
    int slot = 0;
    {
        std::lock_guard<std::mutex> guard(f.forwardsLock);
        for (auto it = f.forwards.begin(); it != f.forwards.end(); ++it)
            if ((*it)->localPort == localPort) {
                slot = dropForward(**it);
                f.forwards.erase(it);
                break;
            }
    }
    if (slot > 0)
        NatClient_CloseLink(slot);
}

// Returns 1 with a live link, and then fills info; 0 while there is neither a link nor a known
// failure; -1 for an unknown port and -2 to -4 for the reason the last link ended.
int P2P_GetForwardState(int localPort, PeerLinkInfo* info) {
    ForwardPtr fw = forwardByPort(localPort);
    if (!fw)
        return -1;
    int slot, state;
    {
        std::lock_guard<std::mutex> guard(F().forwardsLock);
        slot = fw->linkSlot;
        state = fw->state;
    }
    PeerLinkInfo link{};
    if (slot > 0 && NatClient_GetLinkInfo(slot, &link) == 1) {
        if (info) {
            *info = link;
            info->peerNatType -= 1;
            info->ownNatType -= 1;
        }
        return 1;
    }
    switch (state) {
    case kLinkTimedOut:
        return -2;
    case kLinkLost:
    case kLinkClosedByPeer:
        return -3;
    case kLinkRefused:
        return -4;
    default:
        return 0;
    }
}

// Local port 0 asks for the totals of the whole forwarder. The figures are copied under one lock
// so that they belong to the same moment.
int P2P_GetForwardTraffic(int localPort, TrafficRates* out) {
    ForwardPtr fw = localPort ? forwardByPort(localPort) : nullptr;
    if (localPort && !fw)
        return -1;
    TrafficStats& t = fw ? fw->traffic : F().overall;
    if (out) {
        std::lock_guard<std::mutex> guard(t.lock);
        out->bytesReceived = t.bytesReceived;
        out->bytesSent = t.bytesSent;
        out->receiveRate = t.receiveRate;
        out->sendRate = t.sendRate;
        out->totalRate = t.totalRate;
        out->receiveAverage = t.receiveAverage;
        out->sendAverage = t.sendAverage;
        out->totalAverage = t.totalAverage;
        out->seconds = int32_t((P2pTime_NowMicros() - t.startTime) / 1000000);
    }
    return 0;
}
