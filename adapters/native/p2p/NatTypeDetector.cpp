/*
 * Finds the NAT type in two stages. NatType_Plan either decides from the server table or copies
 * what the test needs, so that NatType_Run can send and wait without touching the shared record.
 * The run sends one request from each of three fresh sockets to the server in use, and the socket
 * on which a valid answer arrives gives the type.
 */
#include "NatTypeDetector.h"

#include "NatClientState.h"
#include "P2pSocket.h"
#include "P2pTime.h"
#include "WireBytes.h"

#include <cstring>
#include <poll.h>

namespace {

bool isListed(const NatTestPlan& plan, const sockaddr_in& from) {
    for (int i = 0; i < plan.serverCount; ++i)
        if (Sock_SameAddress(Sock_Address(plan.servers[i].ip, plan.servers[i].port), from))
            return true;
    return false;
}

// Among the servers whose address differs from the one in use, the one with the smallest non-zero
// delay; the first entry when none qualifies.
const ServerEntry& chooseTestServer(const NatTestPlan& plan) {
    // Only the addresses are compared, so another port on the same host does not make a different
    // server.
    char inUse[16];
    Text_AddressOf(plan.serverInUse, inUse, sizeof inUse);
    const ServerEntry* best = nullptr;
    for (int i = 0; i < plan.serverCount; ++i) {
        const ServerEntry& e = plan.servers[i];
        if (strcmp(e.ip, inUse) == 0 || e.delay <= 0)
            continue;
        if (!best || e.delay < best->delay)
            best = &e;
    }
    return best ? *best : plan.servers[0];
}

} // namespace

int NatType_Plan(NatTestPlan* plan) {
    const NatState& n = Nat();
    if (n.serverCount < 2)
        return -1;
    int firstPort = 0;
    for (int i = 0; i < n.serverCount; ++i) {
        const int port = n.servers[i].ownPort;
        // Entries without a port are skipped. Ports 4000, 0, 4001 return 5, while 4000, 0, 4000 go
        // on to the test.
        if (port == 0)
            continue;
        if (firstPort && port != firstPort)
            return 5;
        firstPort = port;
    }
    memcpy(plan->servers, n.servers, sizeof plan->servers);
    plan->serverCount = n.serverCount;
    plan->serverInUse = n.serverInUse;
    plan->waitMs = n.timings.natTestWaitMs;
    return 0;
}

int NatType_Run(const NatTestPlan& plan) {
    const ServerEntry test = chooseTestServer(plan);
    int sockets[3] = {Sock_BindUdp(0), Sock_BindUdp(0), Sock_BindUdp(0)};
    static const char hello[6] = "HELLO";
    // Sockets 1 and 2 first send to the test server, which opens a NAT on the way for replies from
    // there: socket 1 towards its port + 1, socket 2 towards its port. Socket 0 never contacts
    // that server, so the order of greeting and request matters only for the other two.
    Nat_SendTo(sockets[1], hello, sizeof hello, test.ip, test.port + 1);
    Nat_SendTo(sockets[2], hello, sizeof hello, test.ip, test.port);
    for (int i = 0; i < 3; ++i) {
        uint8_t m[24] = {};
        Nat_PutHeader(m, kMsgNatTest);
        Text_CopyBounded(reinterpret_cast<char*>(m + 4), 16, "%s", test.ip);
        PutLe16(m + 20, test.port);
        PutLe16(m + 22, uint32_t(i));
        Nat_Send(sockets[i], m, sizeof m, plan.serverInUse);
    }
    int found = 0;
    // At most five polls, about half a second at the default 100 ms when nothing arrives. Type 2
    // ends the loop early because no lower type exists.
    for (int wait = 0; wait < 5 && found != 2; ++wait) {
        pollfd fds[3];
        int polled = 0;
        for (int i = 0; i < 3; ++i)
            if (sockets[i] > 0)
                fds[polled++] = pollfd{sockets[i], POLLIN, 0};
        const int r = poll(fds, nfds_t(polled), plan.waitMs);
        if (r < 0) {
            P2pTime_PreciseWait(10000);
            continue;
        }
        for (int i = 0; i < polled && found != 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            uint8_t answer[128];
            sockaddr_in from{};
            const int got = Sock_ReceiveFrom(fds[i].fd, answer, sizeof answer, &from, 0);
            // Only an answer of at most 100 bytes with the magic counts, from a listed server or from
            // the second port of the test server that socket 1 greeted.
            const sockaddr_in secondPort = Sock_Address(test.ip, test.port + 1);
            if (got <= 0 || got > 100 || Nat_Type(answer, got) < 0 ||
                (!isListed(plan, from) && !Sock_SameAddress(from, secondPort)))
                continue;
            const int index = fds[i].fd == sockets[0] ? 0 : fds[i].fd == sockets[1] ? 1 : 2;
            // Sockets 0, 1 and 2 stand for types 2, 3 and 4, and the lowest wins: answers on
            // sockets 2 and 1 give 3.
            const int type = 2 + index;
            if (!found || type < found)
                found = type;
        }
    }
    for (int& s : sockets)
        Sock_Close(&s);
    return found ? found : -1;
}
