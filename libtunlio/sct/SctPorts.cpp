// Port records: one per UDP socket in use, with its listener and the datagrams that belong to no
// SCT socket, kept for SCTRecvMsgByPort.
#include "SctClock.h"
#include "SctCore.h"

#include <new>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {
constexpr int kMaxKeptDatagrams = 100;
// Room for about a quarter of a second of datagrams at the layer's rate ceiling (4000 packets a
// second, each taking about 2.3 KB of socket memory): the receive thread may wait that long for
// the instance lock, and what overflows the socket is lost.
constexpr int kReceiveBufferBytes = 1200 * 1024;

void freePort(SctInstance* in, SctPort* port) {
    freequeuetopoint(in, &port->raw, &port->raw.head, sct_now_ns() / kSec);
    port->~SctPort();
    sctmemerydebug(14, port, 0);
}

// Grows the socket's receive buffer to kReceiveBufferBytes (the system doubles the value for its
// bookkeeping); a larger buffer is left as it is. Beyond the system's limit only a privileged
// process gets the whole size.
void sizeReceiveBuffer(int udp) {
    int current = 0;
    socklen_t len = sizeof current;
    if (getsockopt(udp, SOL_SOCKET, SO_RCVBUF, &current, &len) == 0 && current >= 2 * kReceiveBufferBytes)
        return;
    int size = kReceiveBufferBytes;
    if (setsockopt(udp, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}
} // namespace

int pl_puttoport(SctInstance* in, SctSocket* s, SctPort** out) {
    auto it = in->ports.begin();
    for (; it != in->ports.end() && (*it)->udp <= s->udp; ++it) {
        if ((*it)->udp == s->udp && (*it)->port == s->localPort) {
            (*it)->refs++;
            s->portRegistered = 1;
            if (out)
                *out = *it;
            return 1;
        }
    }
    void* block = sctmemerydebug(13, nullptr, int(sizeof(SctPort)));
    if (!block)
        return 0;
    SctPort* port = new (block) SctPort();
    sizeReceiveBuffer(s->udp);
    port->port = s->localPort;
    port->refs = 1;
    port->udp = s->udp;
    port->listener = nullptr;
    sq_init(&port->raw);
    in->ports.insert(it, port);
    s->portRegistered = 1;
    if (out)
        *out = port;
    return 1;
}

SctPort* pl_findport(SctInstance* in, uint16_t port) {
    for (SctPort* p : in->ports)
        if (p->port == port)
            return p;
    return nullptr;
}

SctPort* pl_findudp(SctInstance* in, int udp) {
    for (SctPort* p : in->ports)
        if (p->udp == udp)
            return p;
    return nullptr;
}

void pl_release(SctInstance* in, SctSocket* s) {
    if (!s->portRegistered)
        return;
    s->portRegistered = 0;
    auto it = std::find_if(in->ports.begin(), in->ports.end(),
                           [s](SctPort* p) { return p->udp == s->udp && p->port == s->localPort; });
    if (it == in->ports.end())
        return;
    SctPort* port = *it;
    if (port->listener == s)
        port->listener = nullptr;
    if (--port->refs <= 0) {
        in->ports.erase(it);
        freePort(in, port);
    }
}

bool pl_udpinuse(SctInstance* in, int udp) {
    if (pl_findudp(in, udp))
        return true;
    for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next)
        if (s->udp == udp)
            return true;
    return false;
}

void pl_closehandedudp(SctInstance* in, bool all) {
    std::vector<int>& handed = in->handedUdp;
    for (size_t i = 0; i < handed.size();) {
        if (!all && pl_udpinuse(in, handed[i])) {
            ++i;
            continue;
        }
        close(handed[i]);
        handed[i] = handed.back();
        handed.pop_back();
    }
}

int pl_emptyport(SctInstance* in) {
    int n = int(in->ports.size());
    for (SctPort* p : in->ports)
        freePort(in, p);
    in->ports.clear();
    return n;
}

int processMsg(SctPort* port, SctPacket* p) {
    if (port->raw.count >= kMaxKeptDatagrams)
        return -1;
    // The data area still holds the datagram exactly as received.
    sq_append(&port->raw, p);
    return 1;
}
