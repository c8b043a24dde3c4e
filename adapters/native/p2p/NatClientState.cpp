#include "NatClientState.h"

#include "P2pSocket.h"
#include "WireBytes.h"

NatState& Nat() {
    static NatState* state = new NatState; // slot threads may outlive static destruction
    return *state;
}

void Nat_PutHeader(uint8_t* message, uint16_t type) {
    PutLe16(message, kNatMagic);
    PutLe16(message + 2, type);
}

int Nat_Type(const uint8_t* message, int length) {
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
    return Sock_SendDatagram(Nat_RouteSocket(s), message, length, &s.peer);
}
