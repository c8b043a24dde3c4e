/*
 * Keeps lost sequence numbers in a ring that gives their order, with a direct-mapped index beside
 * it for the duplicate check. Inserting asks the index, appends to the ring and then marks the
 * number; popping takes from the ring and clears the mark. When two live numbers fall on one slot,
 * the index is rebuilt from the ring at a larger size.
 */
#include "SctLossQueue.h"

#include "SctCore.h"

namespace {
constexpr size_t kFirstIndexSize = 1024;

// Comes a before b?
bool before(int32_t a, int32_t b) {
    return sequence_off(a, b) > 0;
}
} // namespace

int SctLossQueue::insert(int32_t first, int32_t last, int32_t lastAcked) {
    int appended = 0;
    const int32_t n = sequence_len(first, last);
    for (int32_t i = 0, seq = first; i < n; ++i, seq = sequence_inc(seq)) {
        ++m_examined;
        if (listed(seq))
            continue;
        if (!sct_loss_append(&m_ring, seq))
            break;
        mark(seq, lastAcked);
        ++appended;
    }
    return appended;
}

int32_t SctLossQueue::front() const {
    return NAKsendloss_get(&m_ring);
}

int32_t SctLossQueue::pop() {
    const int32_t seq = NAKsendloss_remove(&m_ring);
    // The slot may meanwhile belong to a newer number, or this one may never have been marked, so
    // it is cleared only if it still holds seq.
    if (seq >= 0 && listed(seq))
        m_index[size_t(seq) & (m_index.size() - 1)] = -1;
    return seq;
}

bool SctLossQueue::listed(int32_t seq) const {
    return !m_index.empty() && m_index[size_t(seq) & (m_index.size() - 1)] == seq;
}

void SctLossQueue::mark(int32_t seq, int32_t lastAcked) {
    if (before(seq, lastAcked))
        return; // spent already: sendstream drops it unsent
    if (m_index.empty())
        m_index.assign(kFirstIndexSize, -1);
    for (;;) {
        int32_t& slot = m_index[size_t(seq) & (m_index.size() - 1)];
        if (slot < 0 || slot == seq || before(slot, lastAcked)) {
            slot = seq;
            return;
        }
        // The ring already contains seq, so the rebuilt index does too and the next turn of the
        // loop finds it.
        grow(lastAcked);
    }
}

// Sizes stay powers of two, as the mask needs. At 1024 slots, 5 and 1029 collide in slot 5; at
// 2048 they are apart.
void SctLossQueue::grow(int32_t lastAcked) {
    size_t size = m_index.size() * 2;
    for (;;) {
        std::vector<int32_t> index(size, -1);
        bool apart = true;
        for (int32_t i = m_ring.head; i != m_ring.tail && apart; i = (i + 1) % SCT_LOSS_SLOTS) {
            const int32_t seq = m_ring.slots[i];
            if (before(seq, lastAcked))
                continue;
            int32_t& slot = index[size_t(seq) & (size - 1)];
            apart = slot < 0;
            slot = seq;
        }
        if (apart) {
            m_index.swap(index);
            return;
        }
        size *= 2;
    }
}
