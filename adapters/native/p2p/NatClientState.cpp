/*
 * Keeps the client's one shared record and makes sure that no datagram goes out while its lock is
 * held. Nat_Send checks the calling thread's outbox: at lock depth 0 it sends at once, otherwise
 * it queues a copy, and the outermost NatLock sends the queue in order after unlocking. The other
 * helpers write and read message headers, match senders against the servers and pick the socket of
 * a link's current route.
 */
#include "NatClientState.h"

#include "P2pSocket.h"
#include "WireBytes.h"

#include <unistd.h>
#include <vector>

namespace {

struct OutgoingDatagram {
    int socket; // a duplicate, closed once sent
    std::vector<uint8_t> data;
    sockaddr_in to;
};

// The datagrams a thread sent while it held the client's lock, and how deep it holds it.
struct Outbox {
    int depth = 0;
    std::vector<OutgoingDatagram> datagrams;
};

thread_local Outbox t_outbox;

} // namespace

NatLock::NatLock(std::recursive_mutex& lock) : m_lock(lock) {
    m_lock.lock();
    ++t_outbox.depth;
}

NatLock::~NatLock() {
    std::vector<OutgoingDatagram> ready;
    // The lock is recursive, so only the outermost release empties the outbox: with two nested
    // guards the depth goes 2, 1, 0 and the inner destructor sends nothing.
    if (--t_outbox.depth == 0)
        ready.swap(t_outbox.datagrams);
    m_lock.unlock();
    for (OutgoingDatagram& d : ready) {
        Sock_SendDatagram(d.socket, d.data.data(), int(d.data.size()), &d.to);
        Sock_Close(&d.socket);
    }
}

int Nat_Send(int socket, const void* data, int length, const sockaddr_in& to) {
    if (socket <= 0 || !data || length < 0 || to.sin_port == 0)
        return -1;
    if (t_outbox.depth == 0)
        return Sock_SendDatagram(socket, data, length, &to);
    OutgoingDatagram d;
    // The duplicate refers to the same bound socket, so the datagram keeps its source port even if
    // the original descriptor is closed before the lock is released.
    d.socket = dup(socket);
    if (d.socket <= 0)
        return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    d.data.assign(bytes, bytes + length);
    d.to = to;
    t_outbox.datagrams.push_back(std::move(d));
    return length;
}

int Nat_SendTo(int socket, const void* data, int length, const char* ip, int port) {
    if (!Sock_IsDottedAddress(ip))
        return -1;
    return Nat_Send(socket, data, length, Sock_Address(ip, port));
}

NatState& Nat() {
    static NatState* state = new NatState; // slot threads may outlive static destruction
    return *state;
}

void Nat_PutHeader(uint8_t* message, uint16_t type) {
    PutLe16(message, kNatMagic);
    PutLe16(message + 2, type);
}

int Nat_Type(const uint8_t* message, int length) {
    // Magic and type take two bytes each, little endian. A shorter message or another magic gives
    // -1, which no 16-bit type can equal.
    if (length < 4 || GetLe16(message) != kNatMagic)
        return -1;
    return int(GetLe16(message + 2));
}

bool Nat_IsServerInUse(const sockaddr_in& from) {
    const NatState& n = Nat();
    return n.serverInUse.sin_port != 0 && Sock_SameAddress(from, n.serverInUse);
}

bool Nat_IsListedServer(const sockaddr_in& from) {
    const NatState& n = Nat();
    for (int i = 0; i < n.serverCount; ++i) {
        const sockaddr_in a = Sock_Address(n.servers[i].ip, n.servers[i].port);
        if (Sock_SameAddress(a, from))
            return true;
    }
    return false;
}

bool Nat_Registered() {
    const NatState& n = Nat();
    return n.lastRegistrationAnswer != 0 && n.missed <= 3;
}

void Nat_ReportLinkDown(int slotId, int reason) {
    auto callback = Nat().callbacks.onLinkDown;
    if (callback)
        callback(slotId, reason);
}

int Nat_RouteSocket(const PeerLinkSlot& s) {
    return s.route == 0 ? s.socketA : s.socketB;
}

int Nat_SendToPeer(PeerLinkSlot& s, const uint8_t* message, int length) {
    if (!s.connected || Nat_RouteSocket(s) <= 0)
        return -1;
    return Nat_Send(Nat_RouteSocket(s), message, length, s.peer);
}
