// Sender's loss list: a ring of sequence numbers reported lost by the peer, oldest first,
// without duplicates.
#include "SctCore.h"
#include "SctTrace.h"

// Adds at the tail without looking for duplicates; callers check first. The list holds at most
// SCT_LOSS_SLOTS - 1 numbers.
bool sct_loss_append(SCTLossList* l, int32_t seq) {
    const int32_t next = (l->tail + 1) % SCT_LOSS_SLOTS;
    if (next == l->head)
        return false; // full: one slot always stays free
    l->slots[l->tail] = seq;
    l->tail = next;
    l->count++;
    return true;
}

namespace {
bool listed(const SCTLossList* l, int32_t seq) {
    for (int32_t i = l->head; i != l->tail; i = (i + 1) % SCT_LOSS_SLOTS)
        if (l->slots[i] == seq)
            return true;
    return false;
}
} // namespace

extern "C" {

int NAKsendloss_insert(SCTLossList* l, int32_t first, int32_t last) {
    if (!l)
        return 0;
    // Negative numbers are refused, since -1 is what the get and remove calls return for an empty
    // list.
    if (first < 0 || last < 0) {
        SCT_TRACE();
        return 0;
    }
    // Numbers within one range differ from each other, so a list that starts empty needs no
    // search; otherwise each number costs a walk over the whole list.
    const bool checkDuplicates = l->count > 0;
    int appended = 0;
    int32_t n = sequence_len(first, last);
    for (int32_t seq = first, i = 0; i < n; ++i, seq = sequence_inc(seq)) {
        if (checkDuplicates && listed(l, seq))
            continue;
        // When the ring is full the rest of the range is dropped, and the caller sees it only in
        // the smaller count.
        if (!sct_loss_append(l, seq))
            break;
        appended++;
    }
    return appended;
}

int32_t NAKsendloss_get(const SCTLossList* l) {
    if (!l || l->count <= 0)
        return -1;
    return l->slots[l->head];
}

int32_t NAKsendloss_remove(SCTLossList* l) {
    if (!l || l->count <= 0)
        return -1;
    int32_t seq = l->slots[l->head];
    l->head = (l->head + 1) % SCT_LOSS_SLOTS;
    if (--l->count == 0)
        l->head = l->tail = 0;
    return seq;
}

} // extern "C"
