// Packet queues (circular lists through a head record) and the packet pool that every packet
// buffer comes from and returns to.
#include "SctCore.h"

#include <new>
#include <string.h>

namespace {
// Resets everything ahead of the data area; old bytes in the area itself remain.
void clearRecord(SctPacket* p) {
    memset(static_cast<void*>(p), 0, offsetof(SctPacket, area));
    p->data = p->area;
}
} // namespace

void sq_init(SctQueue* q) {
    memset(static_cast<void*>(&q->head), 0, offsetof(SctPacket, area));
    q->head.queueHead = 1;
    // An empty queue is a head linked to itself, so inserting and unlinking need no null checks.
    q->head.next = q->head.prev = &q->head;
    q->count = 0;
    q->lastMsgNo = 0;
}

// The packet must not be in another queue, as its links are overwritten. Passing the head as the
// position appends.
void sq_insert_before(SctQueue* q, SctPacket* at, SctPacket* p) {
    p->next = at;
    p->prev = at->prev;
    at->prev->next = p;
    at->prev = p;
    q->count++;
}

void sq_append(SctQueue* q, SctPacket* p) {
    sq_insert_before(q, &q->head, p);
}

void sq_unlink(SctQueue* q, SctPacket* p) {
    p->prev->next = p->next;
    p->next->prev = p->prev;
    // With the links cleared, a loop that unlinks must fetch the next packet beforehand or start
    // again from the head.
    p->next = p->prev = nullptr;
    q->count--;
}

SctPacket* sq_first(SctQueue* q) {
    return q->head.next == &q->head ? nullptr : q->head.next;
}

SctPacket* sq_last(SctQueue* q) {
    return q->head.prev == &q->head ? nullptr : q->head.prev;
}

SctPacket* getempytpacket(SctInstance* in) {
    SctPacket* p = nullptr;
    if (in->pool.count > 0) {
        // Reuses the packet returned last, which leaves the longest idle ones at the front for
        // freeidlepacket.
        p = sq_last(&in->pool);
        if (p)
            sq_unlink(&in->pool, p);
        else
            in->pool.count = 0;
    }
    if (!p) {
        void* block = sctmemerydebug(13, nullptr, int(sizeof(SctPacket)));
        if (!block)
            return nullptr;
        p = new (block) SctPacket;
    }
    // Pooled and new packets alike are handed out with cleared fields, so nothing of a former use
    // shows.
    clearRecord(p);
    return p;
}

void putusedpacket(SctInstance* in, SctPacket* p, uint64_t seconds) {
    p->poolTime = seconds;
    sq_append(&in->pool, p);
}

void freeidlepacket(SctInstance* in, uint64_t nowSeconds) {
    // Packets are appended as they are returned, oldest stamp first, so the loop can stop at the
    // first recent one. One returned at second 100 is freed from second 131 on.
    for (SctPacket* p = sq_first(&in->pool); p && p->poolTime + 30 < nowSeconds; p = sq_first(&in->pool)) {
        sq_unlink(&in->pool, p);
        sctmemerydebug(14, p, 0);
    }
}

void freeallpacket(SctInstance* in) {
    while (SctPacket* p = sq_first(&in->pool)) {
        sq_unlink(&in->pool, p);
        sctmemerydebug(14, p, 0);
    }
    in->pool.count = 0;
}

// Returns packets to the pool from the front up to stop, which itself stays queued. Passing the
// queue's head, as freePort does, empties the queue.
int freequeuetopoint(SctInstance* in, SctQueue* q, SctPacket* stop, uint64_t seconds) {
    int moved = 0;
    for (SctPacket* p = q->head.next; p != &q->head && p != stop; p = q->head.next) {
        sq_unlink(q, p);
        putusedpacket(in, p, seconds);
        moved++;
    }
    return moved;
}

int freequeuetoack(SctInstance* in, SctQueue* q, int32_t ack, uint64_t seconds) {
    int moved = 0;
    // Stops at the first packet not before ack, so it relies on the queue being in sequence order;
    // the packet numbered ack stays.
    for (SctPacket* p = sq_first(q); p && sequence_off(p->seq, ack) > 0; p = sq_first(q)) {
        sq_unlink(q, p);
        putusedpacket(in, p, seconds);
        moved++;
    }
    return moved;
}

SctPacket* getpacketbyseq(SctQueue* q, int32_t seq) {
    for (SctPacket* p = q->head.next; p != &q->head; p = p->next)
        if (p->seq == seq)
            return p;
    return nullptr;
}
