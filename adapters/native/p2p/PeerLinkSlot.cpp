/*
 * Runs the links to other peers. Each slot of the shared NatState table gets a thread that asks
 * the server for the peer, punches towards its addresses, brings in a relay when that takes too
 * long, and then keeps the link alive. slotTurn decides what to send next and waitAndDispatch
 * passes incoming datagrams to the handlers, both changing the slot under the NatState lock.
 * Outcomes are collected in SlotEvents and reported after the lock is released. Closing a slot
 * only marks it free; its thread releases the sockets later, and until then the slot cannot be
 * taken again.
 */
#include "PeerLinkSlot.h"

#include "LinkData.h"
#include "NatClientState.h"
#include "P2pSocket.h"
#include "P2pTime.h"
#include "RudpStream.h"
#include "WireBytes.h"

#include <cstring>
#include <poll.h>

namespace {

using Lock = NatLock;

constexpr int kConnectRequestSize = 464;
constexpr int kPunchSize = 120;
constexpr int kKeepaliveSize = 24;
constexpr int kMaxPunchAttempts = 20;
constexpr int kStreamWindow = 65536;
constexpr int kStreamVersion = 36;
constexpr int kMaxDatagram = 2048;

// What a slot's thread reports once the lock is released.
struct SlotEvents {
    bool linkUp = false;
    // The reason passed to Nat_ReportLinkDown; 0 means there is nothing to report.
    int linkDown = 0;
    // Filled only on the side that was asked for a hand-over link; the asking side goes through
    // g_handedSockets.
    int handoverSocket = 0;
    char handoverIp[16] = {};
    int handoverPort = 0;
    LinkDelivery delivery;
};

// Ownership of a socket taken out of the slot for a caller of NatClient_ConnectSocket.
int g_handedSockets[kMaxSlots] = {};

int64_t msToUs(int ms) {
    // Widened before multiplying: 3000000 ms would already exceed a 32-bit int in microseconds.
    return int64_t(ms) * 1000;
}

int version() {
    return Nat().timings.protocolVersion;
}

// Counts every keepalive as unanswered when it is sent; onKeepalive sets the count back to 0, and
// slotTurn drops the link when it grows past 3.
void sendKeepalive(PeerLinkSlot& s) {
    uint8_t m[kKeepaliveSize] = {};
    Nat_PutHeader(m, kMsgKeepalive);
    PutLe32(m + 4, uint32_t(s.keepaliveSequence++));
    PutLe32(m + 8, uint32_t(version()));
    PutLe32(m + 12, 1);
    Nat_SendToPeer(s, m, sizeof m);
    s.lastKeepalive = P2pTime_NowMicros();
    ++s.unansweredKeepalives;
}

// Frees the slot; its thread closes the sockets and the stream on its next turn.
void closeSlot(PeerLinkSlot& s) {
    // Only a plain message link says goodbye to the peer; links with a stream and socket
    // hand-overs end without this message.
    if (s.connected && s.mode == 0 && s.streamId == 0) {
        uint8_t m[24] = {};
        Nat_PutHeader(m, kMsgClose);
        Nat_SendToPeer(s, m, sizeof m);
    }
    // The sockets and streamId are deliberately left set here: hasLeftovers sees them and keeps
    // allocate away from the slot until its thread has released them.
    s.inUse = 0;
    s.connected = 0;
    s.punchAttempts = 0;
    s.publicPortA = 0;
    s.relayPort = 0;
    s.relayConfirmed = 0;
    s.route = 0;
    s.requestState = 0;
    s.retries = 0;
    s.requestsSent = 0;
    s.keepaliveSequence = 0;
    LinkData_ClearFragments(s);
}

// Runs on every turn of a free slot, so it must cope with a slot that holds nothing. It needs
// slotId to be set already, because that indexes g_handedSockets.
void releaseResources(PeerLinkSlot& s) {
    Sock_Close(&s.socketA);
    Sock_Close(&s.socketB);
    if (s.streamId) {
        Rudp_Close(s.streamId);
        s.streamId = 0;
    }
    Sock_Close(&g_handedSockets[s.slotId - 1]);
}

// True while a freed slot still owns something. Reusing it then would overwrite the handles and
// leave them open for good.
bool hasLeftovers(const PeerLinkSlot& s) {
    return s.socketA || s.socketB || s.streamId || g_handedSockets[s.slotId - 1];
}

// Binds a UDP socket on a random port just above the client's own port.
int bindSlotSocket() {
    const int base = Nat().localPort;
    for (int i = 0; i < 100; ++i) {
        // The upper end is not drawn: a base of 5000 gives ports 5001 to 5298. When a bind fails,
        // for instance because the port is taken, another port is drawn, up to 100 times.
        const int s = Sock_BindUdp(P2pTime_RandomInRange(base + 1, base + 299));
        if (s)
            return s;
    }
    return 0;
}

void slotThread(int index);

// Takes a free slot for a link to peerId; 0 when none could be taken.
PeerLinkSlot* allocate(const char* peerId, int peerLinkNumber, int mode) {
    NatState& n = Nat();
    PeerLinkSlot* s = nullptr;
    for (auto& slot : n.slots)
        if (!slot.inUse && !hasLeftovers(slot)) {
            s = &slot;
            break;
        }
    if (!s)
        return nullptr;
    const int slotId = s->slotId;
    const bool hadThread = s->hasThread;
    // The slot is rebuilt in place to reset all its fields. The thread is moved out first because
    // destroying a joinable std::thread terminates the program, and it is put back because it goes
    // on serving this slot.
    std::thread thread = std::move(s->thread);
    s->~PeerLinkSlot();
    new (s) PeerLinkSlot;
    s->slotId = slotId;
    s->hasThread = hadThread;
    s->thread = std::move(thread);
    // A peer link number of 0 means this side is asking; a peer's request brings its number along.
    s->outgoing = peerLinkNumber == 0 ? 1 : 0;
    Text_CopyBounded(s->peerId, sizeof s->peerId, "%s", peerId);
    s->peerLinkNumber = peerLinkNumber;
    s->mode = uint8_t(mode);
    s->socketA = bindSlotSocket();
    // Without socketA there is no link, and inUse is still 0, so the slot stays free. A missing
    // socketB is tolerated, as it only serves the relay route.
    if (!s->socketA)
        return nullptr;
    s->portA = uint16_t(Sock_LocalPort(s->socketA));
    n.linkCounter = n.linkCounter + 1;
    // This number, not the slot id, is what server messages and the peer use to name the link, so
    // a late message for an earlier link does not match the slot's new one.
    s->ownLinkNumber = n.linkCounter;
    s->socketB = bindSlotSocket();
    s->inUse = 1;
    // The thread is started once and then reused for later links. Its first turn needs the lock,
    // so under a caller that holds it, as requestLink does, the slot is complete before the thread
    // looks at it.
    if (!s->hasThread) {
        s->hasThread = true;
        s->thread = std::thread(slotThread, slotId - 1);
    }
    return s;
}

// Reads the offsets that sendConnectRequest writes. The last field ends at 364 + 100 = 464, so the
// caller must have checked the length against kConnectRequestSize.
void copyPeerAddresses(PeerLinkSlot& s, const uint8_t* m) {
    auto text = [m](int offset) { return reinterpret_cast<const char*>(m + offset); };
    Text_FromField(s.peerPublicIp, sizeof s.peerPublicIp, text(208), 16);
    s.peerPublicPort = uint16_t(GetLe16(m + 224));
    Text_FromField(s.peerLocalList, sizeof s.peerLocalList, text(228), 100);
    s.peerLocalPort = uint16_t(GetLe16(m + 226));
    s.peerNatType = int32_t(GetLe32(m + 360));
    Text_FromField(s.peerPublicList, sizeof s.peerPublicList, text(364), 100);
    s.peerVersion = int32_t(GetLe32(m + 356));
    Text_FromField(s.relayIp, sizeof s.relayIp, text(332), 16);
    s.relayPort = uint16_t(GetLe16(m + 348));
}

PeerLinkSlot* slotByOwnLink(uint32_t linkNumber) {
    // closeSlot leaves ownLinkNumber in place, so the inUse test is what keeps a late server
    // message away from a freed slot.
    for (auto& s : Nat().slots)
        if (s.inUse && uint32_t(s.ownLinkNumber) == linkNumber)
            return &s;
    return nullptr;
}

void sendConnectRequest(PeerLinkSlot& s) {
    NatState& n = Nat();
    uint8_t m[kConnectRequestSize] = {};
    Nat_PutHeader(m, kMsgConnectRequest);
    PutLe32(m + 4, uint32_t(s.ownLinkNumber));
    Text_CopyBounded(reinterpret_cast<char*>(m + 8), kIdSize, "%s", n.ownId);
    Text_CopyBounded(reinterpret_cast<char*>(m + 108), kIdSize, "%s", s.peerId);
    Text_CopyBounded(reinterpret_cast<char*>(m + 208), 16, "%s", s.publicIpA);
    PutLe16(m + 224, s.publicPortA);
    PutLe16(m + 226, s.portA);
    Sock_LocalAddresses(reinterpret_cast<char*>(m + 228), 100);
    // One message type serves as question and answer: 0 here asks for a link, any other value
    // names the peer's link that is being answered. PeerLink_OnServerMessage branches on it.
    PutLe32(m + 328, s.outgoing ? 0 : uint32_t(s.peerLinkNumber));
    Text_CopyBounded(reinterpret_cast<char*>(m + 332), 16, "%s", s.relayIp);
    PutLe16(m + 348, s.relayPort);
    m[351] = s.mode;
    PutLe32(m + 352, uint32_t(P2pTime_NowSeconds()));
    PutLe32(m + 356, uint32_t(version()));
    PutLe32(m + 360, uint32_t(n.natType.load()));
    Text_CopyBounded(reinterpret_cast<char*>(m + 364), 100, "%s", n.ownPublicList);
    Nat_Send(s.socketA, m, sizeof m, n.serverInUse);
}

sockaddr_in relayAddress(const PeerLinkSlot& s) {
    return Sock_Address(s.relayIp, s.relayPort);
}

void maybeRequestRelay(PeerLinkSlot& s) {
    const int64_t now = P2pTime_NowMicros();
    if (s.relayPort == 0 || strcmp(s.relayIp, "127.0.0.1") == 0 || s.socketB <= 0)
        return;
    // The first request goes out at once because lastRelayRequest is still 0; slotTurn calls again
    // each turn until the relay confirms, so repeats are spaced here.
    if (s.lastRelayRequest && now - s.lastRelayRequest < msToUs(Nat().timings.relayRequestSpacingMs))
        return;
    uint8_t m[212] = {};
    Nat_PutHeader(m, kMsgRelayRequest);
    Text_CopyBounded(reinterpret_cast<char*>(m + 4), kIdSize, "%s", Nat().ownId);
    PutLe32(m + 104, uint32_t(s.ownLinkNumber));
    Text_CopyBounded(reinterpret_cast<char*>(m + 108), kIdSize, "%s", s.peerId);
    PutLe32(m + 208, uint32_t(s.peerLinkNumber));
    const sockaddr_in relay = relayAddress(s);
    Nat_Send(s.socketB, m, sizeof m, relay);
    s.lastRelayRequest = now;
}

void punch(PeerLinkSlot& s) {
    const int64_t now = P2pTime_NowMicros();
    // Rounds that come too early return before punchAttempts is raised, so the attempt limit in
    // slotTurn counts punches made, not turns.
    if (s.lastPunch && now - s.lastPunch < msToUs(Nat().timings.punchSpacingMs))
        return;
    uint8_t m[kPunchSize] = {};
    Nat_PutHeader(m, kMsgPunch);
    PutLe32(m + 4, uint32_t(s.ownLinkNumber));
    Text_CopyBounded(reinterpret_cast<char*>(m + 8), kIdSize, "%s", Nat().ownId);
    PutLe32(m + 108, uint32_t(s.punchAttempts));
    PutLe32(m + 112, uint32_t(version()));
    // The 1 marks a punch. onPunch writes 0 here in its answer, which tells onPunchAnswer that the
    // version at offset 112 is the peer's own.
    PutLe32(m + 116, 1);
    // The peer's local addresses are tried in the first round only. The list is copied because
    // Text_Split cuts its text in place.
    if (s.punchAttempts == 0) {
        char list[sizeof s.peerLocalList];
        memcpy(list, s.peerLocalList, sizeof list);
        char* parts[10];
        const int count = Text_Split(list, parts, 10, ',');
        for (int i = 0; i < count; ++i)
            if (strlen(parts[i]) > 6)
                Nat_SendTo(s.socketA, m, sizeof m, parts[i], s.peerLocalPort);
    }
    if (s.punchAttempts < kMaxPunchAttempts && s.peerPublicPort != 0) {
        Nat_SendTo(s.socketA, m, sizeof m, s.peerPublicIp, s.peerPublicPort);
        // With an own natType of 3 or more the first round also tries the next port up;
        // punchedNextPort then lets isPeerCandidate accept datagrams from there.
        if (s.punchAttempts == 0 && Nat().natType >= 3) {
            Nat_SendTo(s.socketA, m, sizeof m, s.peerPublicIp, s.peerPublicPort + 1);
            s.punchedNextPort = true;
        }
    }
    // A confirmed relay is used alongside the direct attempts, through socketB, and whichever
    // route answers first becomes the link.
    if (s.relayConfirmed && s.socketB > 0) {
        const sockaddr_in relay = relayAddress(s);
        Nat_Send(s.socketB, m, sizeof m, relay);
    }
    ++s.punchAttempts;
    s.lastPunch = now;
}

// Holds for 4 with 5 in either order and for 5 with 5, but not for 4 with 4. slotTurn then asks
// for the relay after 3 attempts instead of 6.
bool pairCannotPunch(const PeerLinkSlot& s) {
    const int own = Nat().natType, peer = s.peerNatType;
    return (own == 4 && peer == 5) || (own == 5 && (peer == 4 || peer == 5));
}

// Addresses the peer may speak from before the link is up: its public address as the server saw it
// (and the port above it, when this side punched there), its local addresses and the relay. Anyone
// else naming the peer's id and link number is a stranger and is not answered.
bool isPeerCandidate(const PeerLinkSlot& s, const sockaddr_in& from) {
    if (s.peerPublicPort && Sock_SameAddress(from, Sock_Address(s.peerPublicIp, s.peerPublicPort)))
        return true;
    if (s.punchedNextPort && Sock_SameAddress(from, Sock_Address(s.peerPublicIp, s.peerPublicPort + 1)))
        return true;
    if (s.relayPort && Sock_SameAddress(from, relayAddress(s)))
        return true;
    char list[sizeof s.peerLocalList];
    memcpy(list, s.peerLocalList, sizeof list);
    char* parts[10];
    const int count = Text_Split(list, parts, 10, ',');
    for (int i = 0; i < count; ++i)
        if (strlen(parts[i]) > 6 && Sock_SameAddress(from, Sock_Address(parts[i], s.peerLocalPort)))
            return true;
    return false;
}

// Is this datagram from the link's peer: the live peer address once connected, else a candidate.
bool fromPeer(const PeerLinkSlot& s, const sockaddr_in& from) {
    return s.connected ? Sock_SameAddress(from, s.peer) : isPeerCandidate(s, from);
}

// Settles the route and peer address on the first proof that the peer can be reached, then ends in
// one of three ways: a stream, plain messages or a socket hand-over. Once connected it returns at
// once, so onKeepalive can call it for each keepalive.
void linkUp(PeerLinkSlot& s, int route, const sockaddr_in& from, SlotEvents& ev) {
    if (s.connected)
        return;
    s.connected = 1;
    s.route = route;
    s.unansweredKeepalives = 0;
    s.peer = from;
    // Sent at once because a keepalive also brings up the other side, through its own onKeepalive,
    // even if its punches got no answer.
    sendKeepalive(s);
    // Both sides must know streams: version 36 here and 35 at the peer falls through to plain
    // messages.
    if (s.mode == 0 && s.peerVersion >= kStreamVersion && version() >= kStreamVersion) {
        Rudp_Init();
        int& live = route == 0 ? s.socketA : s.socketB;
        int& other = route == 0 ? s.socketB : s.socketA;
        const int id = Rudp_Open(live, kStreamWindow, kStreamWindow);
        // The sockets are still in the slot at this point, so the slot's thread closes them after
        // closeSlot.
        if (id <= 0) {
            closeSlot(s);
            ev.linkDown = kLinkNoStream;
            return;
        }
        live = 0; // the stream owns it now
        Sock_Close(&other);
        s.streamId = id;
        char ip[16];
        Text_AddressOf(s.peer, ip, sizeof ip);
        Rudp_SetPeer(id, ip, ntohs(s.peer.sin_port));
        ev.linkUp = true;
        return;
    }
    if (s.mode == 0) {
        LinkData_PrepareFragments(s);
        ev.linkUp = true;
        return;
    }
    // Socket hand-over: the route's socket leaves the slot.
    int& live = route == 0 ? s.socketA : s.socketB;
    Text_AddressOf(s.peer, ev.handoverIp, sizeof ev.handoverIp);
    ev.handoverPort = ntohs(s.peer.sin_port);
    // The asking side has a caller polling in NatClient_ConnectSocket. The slot stays in use until
    // that caller has taken the socket and the peer address.
    if (s.outgoing) {
        g_handedSockets[s.slotId - 1] = live; // picked up by NatClient_ConnectSocket
        live = 0;
        return;
    }
    if (Nat().callbacks.onSocketHandover) {
        // The socket must leave the slot before closeSlot, otherwise the thread's clean-up would
        // close what the callback is about to receive.
        ev.handoverSocket = live;
        live = 0;
        closeSlot(s);
    }
}

// Checks the sender's address, link number and id, then turns the received buffer into the answer
// and sends it back through the socket it came in on.
void onPunch(PeerLinkSlot& s, uint8_t* m, int length, int socket, const sockaddr_in& from) {
    if (length < kPunchSize || !isPeerCandidate(s, from))
        return;
    const uint32_t link = GetLe32(m + 4);
    char id[kIdSize];
    Text_FromField(id, sizeof id, reinterpret_cast<const char*>(m + 8), kIdSize);
    if ((s.peerLinkNumber && uint32_t(s.peerLinkNumber) != link) || strcmp(id, s.peerId) != 0)
        return;
    // If the peer's number is still unknown, the punch supplies it, and requestState 1 moves
    // slotTurn from asking the server to punching.
    if (!s.peerLinkNumber) {
        s.peerLinkNumber = int32_t(link);
        s.requestState = 1;
    }
    PutLe16(m + 2, kMsgPunchAnswer);
    PutLe32(m + 4, uint32_t(s.ownLinkNumber));
    // Cleared first so that nothing of the peer's id remains behind a shorter own id.
    memset(m + 8, 0, kIdSize);
    Text_CopyBounded(reinterpret_cast<char*>(m + 8), kIdSize, "%s", Nat().ownId);
    PutLe32(m + 112, uint32_t(version()));
    PutLe32(m + 116, 0);
    Nat_Send(socket, m, kPunchSize, from);
}

void onPunchAnswer(PeerLinkSlot& s, const uint8_t* m, int length, int route, const sockaddr_in& from, SlotEvents& ev) {
    // The first answer wins: once connected, answers from the peer's other addresses are ignored
    // and do not move the link.
    if (length < kPunchSize || s.connected || !isPeerCandidate(s, from))
        return;
    char id[kIdSize];
    Text_FromField(id, sizeof id, reinterpret_cast<const char*>(m + 8), kIdSize);
    if (GetLe32(m + 4) != uint32_t(s.peerLinkNumber) || strcmp(id, s.peerId) != 0)
        return;
    if (GetLe32(m + 116) == 0)
        s.peerVersion = int32_t(GetLe32(m + 112));
    linkUp(s, route, from, ev);
}

// Besides resetting the count, a keepalive can bring the link up by itself, when it arrives from a
// candidate address before any punch answer.
void onKeepalive(PeerLinkSlot& s, const uint8_t* m, int length, int route, const sockaddr_in& from, SlotEvents& ev) {
    if (length < kKeepaliveSize || !fromPeer(s, from))
        return;
    s.unansweredKeepalives = 0;
    s.route = route;
    s.peer = from;
    // A 1 at offset 12 says that offset 8 holds a version, as sendKeepalive writes it.
    if (GetLe32(m + 12) == 1)
        s.peerVersion = int32_t(GetLe32(m + 8));
    linkUp(s, route, from, ev);
}

// One datagram on a slot socket (lock held).
void dispatchSlot(PeerLinkSlot& s, uint8_t* m, int length, int route, const sockaddr_in& from, SlotEvents& ev) {
    if (!s.inUse)
        return;
    const int socket = route == 0 ? s.socketA : s.socketB;
    switch (Nat_Type(m, length)) {
    case kMsgProbeAnswer:
        // The answer tells which public address and port socketA has; sendConnectRequest passes
        // them on to the peer. Answers on socketB or from unlisted senders are dropped.
        if (route == 0 && length >= 24 && Nat_IsListedServer(from)) {
            Text_FromField(s.publicIpA, sizeof s.publicIpA, reinterpret_cast<const char*>(m + 4), 16);
            s.publicPortA = uint16_t(GetLe16(m + 20));
        }
        break;
    case kMsgConnectRequest:
    case kMsgRequestState:
        // The message may concern another slot than the one it arrived on, so the slot is looked
        // up by link number.
        if (Nat_IsServerInUse(from))
            PeerLink_OnServerMessage(m, length);
        break;
    case kMsgPunch:
        onPunch(s, m, length, socket, from);
        break;
    case kMsgPunchAnswer:
        onPunchAnswer(s, m, length, route, from, ev);
        break;
    case kMsgKeepalive:
        onKeepalive(s, m, length, route, from, ev);
        break;
    case kMsgClose:
        if (fromPeer(s, from)) {
            closeSlot(s);
            ev.linkDown = kLinkClosedByPeer;
        }
        break;
    case kMsgLinkMessage:
    case kMsgFragment:
    case kMsgFragmentAck:
    case kMsgQuery:
    case kMsgQueryAnswer:
        if (fromPeer(s, from))
            LinkData_OnMessage(s, m, length, socket, from, ev.delivery);
        break;
    case kMsgRelayAnswer:
        // Only the relay's own address can confirm it; from then on punch sends through the relay
        // too.
        if (s.relayPort && Sock_SameAddress(from, relayAddress(s)))
            s.relayConfirmed = 1;
        break;
    default:
        break;
    }
}

// Must be called without the lock, so that a callback may use functions that take it, such as
// NatClient_CloseLink.
void report(int slotId, SlotEvents& ev) {
    LinkData_Deliver(slotId, ev.delivery);
    const PeerCallbacks& c = Nat().callbacks;
    if (ev.linkUp && c.onLinkUp)
        c.onLinkUp(slotId);
    if (ev.linkDown)
        Nat_ReportLinkDown(slotId, ev.linkDown);
    if (ev.handoverSocket && c.onSocketHandover)
        c.onSocketHandover(ev.handoverSocket, ev.handoverIp, ev.handoverPort);
}

// Waits up to ms on the slot's sockets and dispatches what arrived.
void waitAndDispatch(PeerLinkSlot& s, int slotId, int ms) {
    NatState& n = Nat();
    pollfd fds[2];
    int routes[2];
    int polled = 0;
    {
        // The handles are copied under the lock and polled without it, so other threads are not
        // held up for the length of the wait.
        Lock guard(n.lock);
        if (s.socketA > 0) {
            fds[polled] = pollfd{s.socketA, POLLIN, 0};
            routes[polled++] = 0;
        }
        if (s.socketB > 0) {
            fds[polled] = pollfd{s.socketB, POLLIN, 0};
            routes[polled++] = 1;
        }
    }
    // Without a socket there is nothing to poll, so the same time is slept instead of spinning.
    if (polled == 0) {
        P2pTime_PreciseWait(msToUs(ms));
        return;
    }
    if (poll(fds, nfds_t(polled), ms) <= 0)
        return;
    uint8_t buffer[kMaxDatagram];
    for (int i = 0; i < polled; ++i) {
        if (!(fds[i].revents & POLLIN))
            continue;
        SlotEvents ev;
        {
            Lock guard(n.lock);
            // The slot may have been closed or changed during the poll, so the polled handle is
            // compared with the current one before reading.
            const int current = routes[i] == 0 ? s.socketA : s.socketB;
            if (current != fds[i].fd)
                continue; // the socket left the slot meanwhile
            sockaddr_in from{};
            // A wait of 0 because the lock is held; poll has already reported something to read.
            const int got = Sock_ReceiveFrom(current, buffer, sizeof buffer, &from, 0);
            if (got > 0)
                dispatchSlot(s, buffer, got, routes[i], from, ev);
        }
        report(slotId, ev);
    }
}

// Pause sleeps without reading, Wait sleeps on the sockets and handles what arrives, Stream reads
// one frame from the stream.
enum class Next { Pause, Wait, Stream };

// One turn of the slot's state machine (lock held). Sets the wait in milliseconds.
Next slotTurn(PeerLinkSlot& s, SlotEvents& ev, int& waitMs) {
    const NatTimings& t = Nat().timings;
    if (!s.inUse) {
        releaseResources(s);
        waitMs = 20;
        return Next::Pause;
    }
    if (s.streamId)
        return Next::Stream;
    waitMs = t.punchWaitMs;
    // 0 means the server has not answered, a negative value that it refused, a positive one that
    // it accepted.
    if (s.requestState == 0) {
        // A retry further down does not reset requestsSent, so five requests are the limit for the
        // whole link, retries included.
        if (s.requestsSent >= 5) {
            // A slot made for a peer's request knows the peer's number from the start, so its
            // failure here is not reported.
            const bool report = s.peerLinkNumber == 0;
            closeSlot(s);
            ev.linkDown = report ? kLinkTimedOut : 0;
            return Next::Pause;
        }
        sendConnectRequest(s);
        ++s.requestsSent;
        waitMs = t.requestWaitMs;
        return Next::Wait;
    }
    if (s.requestState < 0) {
        const bool report = s.peerLinkNumber == 0;
        closeSlot(s);
        ev.linkDown = report ? kLinkRefused : 0;
        return Next::Pause;
    }
    if (s.peerLinkNumber == 0) {
        // The server answered; the peer's addresses are awaited for one request wait, then asked again.
        if (!s.awaitingPeer) {
            s.awaitingPeer = true;
            waitMs = t.requestWaitMs;
            return Next::Wait;
        }
        s.awaitingPeer = false;
        if (s.retries < Nat().retryLimit) {
            ++s.retries;
            // Back to 0, so the next turn sends another connect request.
            s.requestState = 0;
            return Next::Pause;
        }
        closeSlot(s);
        ev.linkDown = kLinkTimedOut;
        return Next::Pause;
    }
    s.awaitingPeer = false;
    if (!s.connected) {
        // Attempts 0 to 20 make 21 rounds: the public address is tried in the first 20, the last
        // goes to a confirmed relay only. Only the asking side reports the time-out.
        if (s.punchAttempts > kMaxPunchAttempts) {
            const bool report = s.outgoing != 0;
            closeSlot(s);
            ev.linkDown = report ? kLinkTimedOut : 0;
            return Next::Pause;
        }
        if (!s.relayConfirmed && (s.punchAttempts >= 6 || (s.punchAttempts >= 3 && pairCannotPunch(s))))
            maybeRequestRelay(s);
        punch(s);
        return Next::Wait;
    }
    const int64_t now = P2pTime_NowMicros();
    // The second test catches a clock set back, which would otherwise hold back keepalives until
    // it caught up. With a silent peer, linkUp's keepalive counts as 1 and three more intervals
    // make it 4, so the next turn before another is due closes the link.
    if (now - s.lastKeepalive >= msToUs(t.keepaliveIntervalMs) || now < s.lastKeepalive) {
        sendKeepalive(s);
    } else if (s.unansweredKeepalives > 3) {
        closeSlot(s);
        ev.linkDown = kLinkLost;
        return Next::Pause;
    }
    return Next::Wait;
}

void slotThread(int index) {
    NatState& n = Nat();
    // The reference stays valid across links because allocate rebuilds the slot at the same place.
    PeerLinkSlot& s = n.slots[index];
    const int slotId = index + 1; // the slot's fields are read only under the lock
    while (n.running) {
        SlotEvents ev;
        int waitMs = 0;
        int streamId = 0;
        Next next;
        {
            Lock guard(n.lock);
            next = slotTurn(s, ev, waitMs);
            // Copied under the lock because the stream is read without it.
            streamId = s.streamId;
        }
        report(slotId, ev);
        if (next == Next::Stream) {
            const int r = LinkData_ReadStreamFrame(slotId, streamId);
            if (r < 0) {
                bool reportLoss = false;
                {
                    Lock guard(n.lock);
                    // Another thread may have closed the link during the read, so the loss is
                    // reported only if the slot still has this stream.
                    if (s.inUse && s.streamId == streamId) {
                        closeSlot(s);
                        reportLoss = true;
                    }
                }
                if (reportLoss)
                    Nat_ReportLinkDown(slotId, kLinkLost);
            } else if (r == 0) {
                // Nothing to read yet: sleeps 1 ms. After a frame the loop goes round at once to
                // fetch the next.
                P2pTime_PreciseWait(1000);
            }
        } else if (next == Next::Pause) {
            P2pTime_PreciseWait(msToUs(waitMs));
        } else {
            waitAndDispatch(s, slotId, waitMs);
        }
    }
    Lock guard(n.lock);
    releaseResources(s);
}

} // namespace

void PeerLink_ResetAll() {
    NatState& n = Nat();
    for (int i = 0; i < kMaxSlots; ++i) {
        PeerLinkSlot& s = n.slots[i];
        // Set before releaseResources, which indexes by it, and again below because rebuilding the
        // slot resets it.
        s.slotId = i + 1;
        releaseResources(s);
        std::thread thread = std::move(s.thread);
        // The slot may only be destroyed after its thread has ended, and that thread loops for as
        // long as running is set.
        if (thread.joinable())
            thread.join();
        s.~PeerLinkSlot();
        new (&s) PeerLinkSlot;
        s.slotId = i + 1;
    }
}

// Call it after running is cleared, without the lock and not from a slot thread: each thread needs
// the lock once more to release its resources before it can be joined.
void PeerLink_StopAll() {
    NatState& n = Nat();
    for (auto& s : n.slots) {
        if (s.thread.joinable())
            s.thread.join();
        s.hasThread = false;
    }
}

// Works on the slots without locking, so the caller must hold the lock, as dispatchSlot does.
void PeerLink_OnServerMessage(const uint8_t* m, int length) {
    const int type = Nat_Type(m, length);
    if (type == kMsgRequestState && length >= 12) {
        if (PeerLinkSlot* s = slotByOwnLink(GetLe32(m + 4)))
            s->requestState = int32_t(GetLe32(m + 8));
        return;
    }
    if (type != kMsgConnectRequest || length < kConnectRequestSize)
        return;
    char peerId[kIdSize];
    Text_FromField(peerId, sizeof peerId, reinterpret_cast<const char*>(m + 8), kIdSize);
    const uint32_t peerLink = GetLe32(m + 4);
    const uint32_t answers = GetLe32(m + 328);
    if (answers != 0) {
        PeerLinkSlot* s = slotByOwnLink(answers);
        if (s && strcmp(s->peerId, peerId) == 0) {
            // Knowing the peer's number is what lets slotTurn go from waiting to punching.
            s->peerLinkNumber = int32_t(peerLink);
            copyPeerAddresses(*s, m);
        }
        return;
    }
    // A repeated request of a peer that already has a slot only refreshes its addresses.
    for (auto& s : Nat().slots) {
        // Link numbers are counted by each peer separately, so the id has to match as well.
        if (s.inUse && !s.outgoing && uint32_t(s.peerLinkNumber) == peerLink && strcmp(s.peerId, peerId) == 0) {
            copyPeerAddresses(s, m);
            return;
        }
    }
    // The asking peer chooses the mode at offset 351. With no free slot the request is dropped
    // without an answer.
    if (PeerLinkSlot* s = allocate(peerId, int(peerLink), m[351]))
        copyPeerAddresses(*s, m);
}

namespace {
// Takes a slot for an own link request: the slot id, -1 not registered, -2 no free slot.
int requestLink(const char* peerId, int mode) {
    NatLock guard(Nat().lock);
    if (!Nat_Registered())
        return -1;
    // A null peer id gives -2, the same as a full table.
    PeerLinkSlot* s = peerId ? allocate(peerId, 0, mode) : nullptr;
    return s ? s->slotId : -2;
}

// Checks the slot every period until done() gives a result; 0 when the slot is freed first.
template <typename Done> int waitForSlot(int slotId, int64_t periodUs, Done done) {
    NatState& n = Nat();
    PeerLinkSlot& s = n.slots[slotId - 1];
    while (n.running) {
        {
            NatLock guard(n.lock);
            if (!s.inUse)
                return 0;
            // done runs under the lock and may change the slot; the sleep comes after the lock is
            // released, so the slot's thread can make progress.
            const int result = done(s);
            if (result)
                return result;
        }
        P2pTime_PreciseWait(periodUs);
    }
    return 0;
}
} // namespace

// Without wait it returns the slot id at once, while the link is still being set up. With wait it
// checks every 10 ms and returns the id once connected, or 0 if the attempt ends first.
int NatClient_Connect(const char* peerId, int wait) {
    const int slotId = requestLink(peerId, 0);
    if (slotId <= 0 || !wait)
        return slotId;
    return waitForSlot(slotId, 10000, [slotId](PeerLinkSlot& s) { return s.connected ? slotId : 0; });
}

int NatClient_ConnectSocket(const char* peerId, char* peerIp, uint16_t* peerPort) {
    const int slotId = requestLink(peerId, 1);
    if (slotId <= 0)
        return slotId;
    return waitForSlot(slotId, 100000, [&](PeerLinkSlot& s) {
        int& handed = g_handedSockets[slotId - 1];
        if (!s.connected || !handed)
            return 0;
        const int socket = handed;
        // Cleared so that the clean-up after closeSlot does not close the socket, which now
        // belongs to the caller.
        handed = 0;
        if (peerIp)
            Text_AddressOf(s.peer, peerIp, 16);
        if (peerPort)
            *peerPort = ntohs(s.peer.sin_port);
        closeSlot(s);
        return socket;
    });
}

void NatClient_CloseLink(int slotId) {
    if (slotId < 1 || slotId > kMaxSlots)
        return;
    Lock guard(Nat().lock);
    PeerLinkSlot& s = Nat().slots[slotId - 1];
    if (s.inUse)
        closeSlot(s);
}

// Returns -1 for a slot id out of range, 0 when no link is up and 1 for a live link, even if info
// is null.
int NatClient_GetLinkInfo(int slotId, PeerLinkInfo* info) {
    if (slotId < 1 || slotId > kMaxSlots)
        return -1;
    Lock guard(Nat().lock);
    const PeerLinkSlot& s = Nat().slots[slotId - 1];
    if (!s.inUse || !s.connected)
        return 0;
    if (info) {
        memset(info, 0, sizeof *info);
        Text_AddressOf(s.peer, info->peerIp, sizeof info->peerIp);
        info->peerPort = ntohs(s.peer.sin_port);
        info->route = s.route;
        info->lossRatio = s.fragmentStats.lossRatio;
        info->sendRate = s.fragmentStats.rate;
        info->peerNatType = s.peerNatType;
        info->ownNatType = Nat().natType;
    }
    return 1;
}

int NatClient_ActiveLinks() {
    Lock guard(Nat().lock);
    int count = 0;
    // Slots still asking or punching are not counted.
    for (const auto& s : Nat().slots)
        count += s.inUse && s.connected ? 1 : 0;
    return count;
}
