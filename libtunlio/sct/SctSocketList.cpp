// The socket list: every live socket, ordered by next send time, plus id and sequence set-up.
#include "SctClock.h"
#include "SctCore.h"

#include <new>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>

namespace {
uint32_t randomWord() {
    uint32_t v = 0;
    if (getrandom(&v, sizeof v, 0) != sizeof v) {
        // The kernel source is always there on supported systems; fall back to the clock only
        // so that the layer keeps working, never to weaken ids on purpose.
        v = uint32_t(sct_now_ns() * 2654435761u);
    }
    return v;
}

bool idInUse(SctInstance* in, int32_t id) {
    for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next)
        if (s->id == id)
            return true;
    for (SctSocket* s = in->trash.next; s != &in->trash; s = s->next)
        if (s->id == id)
            return true;
    return false;
}
} // namespace

int32_t sct_random31() {
    return int32_t(randomWord() & 0x7fffffffu);
}

int32_t id_getsockid(SctInstance* in) {
    // Ids travel on the wire as the destination of every packet; drawing them at random keeps
    // another host from guessing a live one. 0 and 2^31 - 1 are never issued.
    for (;;) {
        int32_t id = sct_random31();
        if (id != 0 && id != kSctMaxSeq && !idInUse(in, id))
            return id;
    }
}

void sct_reset_sequence(SctSocket* s, int32_t x, bool accepting) {
    s->lastAckSent = x;
    s->lastAckSentTime = 0;
    s->largestConfirmed = x;
    s->ackSerial = 0;
    s->lastInOrder = sequence_dec(x);
    s->lastAcked = x;
    s->lastAckProcessed = accepting ? sequence_dec(x) : x;
    s->lastSent = sequence_dec(x);
    s->retransCursor = x;
    s->probe1Seq = -1;
    s->lastAck2Serial = x;
    s->lastAck2Time = 0;
    PKTHistroty_Init(&s->history[0]);
    PKTHistroty_Init(&s->history[1]);
}

SctSocket* newsctsocket(SctInstance* in) {
    void* block = sctmemerydebug(13, nullptr, int(sizeof(SctSocket)));
    if (!block)
        return nullptr;
    memset(block, 0, sizeof(SctSocket));
    SctSocket* s = new (block) SctSocket;
    s->state = SCT_STATE_OPENED;
    s->id = id_getsockid(in);
    s->created = sct_now_ns();
    s->mss = kSctDefaultMss;
    s->maxSendWindow = 7000;
    s->sendWindow = 21;
    s->flowWindow = 1000;
    sq_init(&s->rcvQ);
    sq_init(&s->sndQ);
    s->sendCursor = &s->sndQ.head;
    s->nextSendTime = kSctIdle;
    s->sendInterval = 10000000;
    s->capacity = 100;
    s->lastRecv = s->created;
    s->hs.next = s->hs.prev = &s->hs;
    // Only the accepting side's handshake makes the real sequence state; until then the
    // socket's numbers describe an empty stream.
    int32_t isn = sct_random31();
    s->isn = isn ? isn : 1;
    sct_reset_sequence(s, s->isn, false);
    return s;
}

int sl_addsocket(SctInstance* in, SctSocket* s) {
    s->next = &in->sockList;
    s->prev = in->sockList.prev;
    in->sockList.prev->next = s;
    in->sockList.prev = s;
    in->sockCount++;
    return 1;
}

void sl_unlink(SctSocket* s) {
    s->prev->next = s->next;
    s->next->prev = s->prev;
    s->next = s->prev = s;
}

SctSocket* sl_findsocket(SctInstance* in, int32_t id) {
    for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next)
        if (s->id == id)
            return s;
    return nullptr;
}

SctSocket* sl_findpeeridsocket(SctInstance* in, int32_t peerId, const sockaddr_in& from) {
    for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next)
        if (s->peerId == peerId && s->state >= SCT_STATE_CONNECTED && sct_same_peer(s->peerAddr, from))
            return s;
    return nullptr;
}

int sl_bindsocket(SctSocket* s, int udp) {
    sockaddr_in local;
    socklen_t len = sizeof local;
    memset(&local, 0, sizeof local);
    getsockname(udp, reinterpret_cast<sockaddr*>(&local), &len);
    s->udp = udp;
    s->localPort = ntohs(local.sin_port);
    s->localAddr = local;
    s->state = SCT_STATE_BOUND;
    return 1;
}

int setsocketstatus(SctSocket* s, uint32_t state) {
    if (s->state == SCT_STATE_SENTINEL)
        return 0;
    if (s->state != state) {
        s->state = state;
        sct_wake_callers();
    }
    return 1;
}

void sl_resortsocket(SctInstance* in, SctSocket* s) {
    if (in->sockList.next == in->sockList.prev)
        return;
    sl_unlink(s);
    SctSocket* at = in->sockList.next;
    while (at != &in->sockList && at->nextSendTime < s->nextSendTime)
        at = at->next;
    s->next = at;
    s->prev = at->prev;
    at->prev->next = s;
    at->prev = s;
}

SctSocket* sl_cleansocket(SctInstance* in) {
    if (in->sockList.next == &in->sockList)
        return nullptr;
    SctSocket* first = in->sockList.next;
    SctSocket* last = in->sockList.prev;
    first->prev = last; // the chain stays circular without the sentinel
    last->next = first;
    in->sockList.next = in->sockList.prev = &in->sockList;
    in->sockCount = 0;
    return first;
}

int removesctsocket(SctInstance* in, SctSocket* s, uint64_t seconds) {
    if (s->state == SCT_STATE_SENTINEL)
        return 0;
    freequeuetopoint(in, &s->rcvQ, &s->rcvQ.head, seconds);
    freequeuetopoint(in, &s->sndQ, &s->sndQ.head, seconds);
    sct_free_backlog(nullptr, s, false, 0);
    sl_unlink(s);
    s->~SctSocket();
    sctmemerydebug(14, s, 0);
    return 1;
}
