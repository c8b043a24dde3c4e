/*
 * Stores records of varying length in one ring of bytes, each in one piece behind its bookkeeping
 * and linked to its neighbours by offset. Pushes go to the write offset, or back to the ring's
 * start when the end is too short; pops move the read offset along the links. One mutex per queue
 * covers these operations, but not the freeing of the queue.
 */
#include "RecordQueue.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {
// Bookkeeping in front of every record's data; links are ring offsets, -1 for none.
struct RecordHead {
    uint32_t room;
    uint32_t length;
    int32_t value1;
    int16_t value2;
    int16_t value3;
    int32_t dataOffset;
    int32_t previous;
    int32_t next;
};
static_assert(sizeof(RecordHead) == 28, "record bookkeeping is 28 bytes");
constexpr int kHead = 28;
} // namespace

struct RecordQueue {
    char* ring = nullptr;
    int capacity = 0;
    int read = 0;  // oldest record
    int write = 0; // where the next record goes
    int last = -1; // newest record
    int count = 0;
    // Counts bookkeeping and data room of the stored records, not the bytes skipped at the ring's
    // end.
    int used = 0;
    std::mutex lock;
};

static RecordHead* headAt(RecordQueue* q, int offset) {
    return reinterpret_cast<RecordHead*>(q->ring + offset);
}

// Length 5 gets 8 bytes of room and costs 36; length 8 gets 12 and costs 40. Room is a multiple of
// 4, which keeps the bookkeeping aligned.
int RecordQueue_RecordCost(int length) {
    return length - (length % 4) + 4 + kHead;
}

RecordQueue* RecordQueue_Create(int capacity) {
    if (capacity <= 51)
        return nullptr;
    RecordQueue* q = new (std::nothrow) RecordQueue;
    if (!q)
        return nullptr;
    q->ring = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
    if (!q->ring) {
        delete q;
        return nullptr;
    }
    q->capacity = capacity;
    return q;
}

static void resetLocked(RecordQueue* q) {
    q->read = q->write = 0;
    q->last = -1;
    q->count = 0;
    q->used = 0;
}

int RecordQueue_Push(RecordQueue* q, const void* data, int length, int value1, int value2, int value3) {
    if (!q || length < 0 || (length > 0 && !data))
        return -1;
    std::lock_guard<std::mutex> guard(q->lock);
    const int room = length - (length % 4) + 4;
    const int cost = room + kHead;
    // One spare head must stay free beyond the record. With capacity 100 and records of cost 36,
    // the second leaves 28 bytes and the third, which needs 64, gets -1.
    if (q->capacity - q->used < cost + kHead)
        return -1;
    if (q->count == 0)
        resetLocked(q);
    int at;
    int nextWrite;
    // The ring has wrapped and the free bytes lie between write and read. They must not meet,
    // because write below read is what marks a wrapped ring.
    if (q->write < q->read) {
        if (q->read - (q->write + cost) <= kHead)
            return -4;
        at = q->write;
        nextWrite = at + cost;
    } else if (q->write + cost + kHead <= q->capacity) {
        at = q->write;
        nextWrite = at + cost;
    } else if (q->write + cost <= q->capacity) {
        // The record fits, but no further head would fit behind it, so the next write goes to the
        // start, where more than a head must be free.
        if (q->read <= kHead)
            return -3;
        at = q->write;
        nextWrite = 0;
    } else {
        // The end is too short: the record goes to the start and the bytes at the end stay unused
        // for this round.
        if (q->read < cost + kHead)
            return -2;
        at = 0;
        nextWrite = cost;
    }
    RecordHead* h = headAt(q, at);
    h->room = static_cast<uint32_t>(room);
    h->length = static_cast<uint32_t>(length);
    h->value1 = value1;
    h->value2 = static_cast<int16_t>(value2);
    h->value3 = static_cast<int16_t>(value3);
    h->dataOffset = at + kHead;
    h->previous = q->last;
    h->next = -1;
    if (length > 0)
        memcpy(q->ring + at + kHead, data, static_cast<size_t>(length));
    if (q->last >= 0)
        headAt(q, q->last)->next = at;
    else
        q->read = at;
    q->last = at;
    q->write = nextWrite;
    ++q->count;
    q->used += cost;
    return 0;
}

bool RecordQueue_Peek(RecordQueue* q, QueueRecord* out) {
    if (!q || !out)
        return false;
    // Pushes from other threads write the bookkeeping; the oldest record's data itself stays put
    // until it is popped.
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->count == 0)
        return false;
    const RecordHead* h = headAt(q, q->read);
    out->room = h->room;
    out->length = h->length;
    out->value1 = h->value1;
    out->value2 = h->value2;
    out->value3 = h->value3;
    out->data = q->ring + h->dataOffset;
    return true;
}

static int popLocked(RecordQueue* q) {
    if (q->count == 0)
        return -1;
    const RecordHead* h = headAt(q, q->read);
    // Uses the stored room, so exactly what the push added is taken off again.
    q->used -= static_cast<int>(h->room) + kHead;
    --q->count;
    if (h->next < 0) {
        // The last record: the queue is empty again and starts over at the ring's start.
        resetLocked(q);
        return 0;
    }
    q->read = h->next;
    headAt(q, q->read)->previous = -1;
    return 0;
}

int RecordQueue_Pop(RecordQueue* q) {
    if (!q)
        return -1;
    std::lock_guard<std::mutex> guard(q->lock);
    return popLocked(q);
}

int RecordQueue_PopInto(RecordQueue* q, void* buffer, int length, int* value1, int* value2, int* value3) {
    if (!q || !buffer || length < 0)
        return -1;
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->count == 0)
        return 0;
    const RecordHead* h = headAt(q, q->read);
    // A record longer than the buffer is cut, and its rest is lost because the whole record is
    // popped. An empty record returns 0, just as an empty queue does.
    int n = static_cast<int>(h->length) < length ? static_cast<int>(h->length) : length;
    memcpy(buffer, q->ring + h->dataOffset, static_cast<size_t>(n));
    if (value1)
        *value1 = h->value1;
    if (value2)
        *value2 = h->value2;
    if (value3)
        *value3 = h->value3;
    popLocked(q);
    return n;
}

// Data pointers obtained from RecordQueue_Peek are no longer valid after this, since the next push
// writes from the ring's start.
void RecordQueue_Clear(RecordQueue* q) {
    if (!q)
        return;
    std::lock_guard<std::mutex> guard(q->lock);
    resetLocked(q);
}

// Takes no lock, so no other thread may still be using the queue.
void RecordQueue_Free(RecordQueue* q) {
    if (!q)
        return;
    free(q->ring);
    delete q;
}

int RecordQueue_Count(RecordQueue* q) {
    if (!q)
        return 0;
    std::lock_guard<std::mutex> guard(q->lock);
    return q->count;
}

int RecordQueue_Used(RecordQueue* q) {
    if (!q)
        return 0;
    std::lock_guard<std::mutex> guard(q->lock);
    return q->used;
}
