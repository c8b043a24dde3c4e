// The sender's loss list: the sequence numbers the peer reported lost, oldest report first, each
// listed once. An index beside the ring answers "listed?" in constant time, so a report costs in
// proportion to what it lists, never to what is listed already.
#pragma once

#include "vantor/Sct.h"

#include <stdint.h>
#include <vector>

class SctLossQueue {
public:
    // Appends first..last (inclusive, sequence order) less the numbers listed already, until the
    // ring is full; returns the number appended. Callers list only numbers not before lastAcked
    // (the first unacknowledged one): older entries count as spent.
    int insert(int32_t first, int32_t last, int32_t lastAcked);
    // The oldest entry, or -1 when empty.
    int32_t front() const;
    // Removes and returns the oldest entry, -1 when empty.
    int32_t pop();
    bool empty() const { return m_ring.count <= 0; }
    // Numbers looked at by insert() over the socket's life: the measure of what reports cost.
    uint64_t examined() const { return m_examined; }

private:
    bool listed(int32_t seq) const;
    void mark(int32_t seq, int32_t lastAcked);
    // Doubles the index until the entries not before lastAcked share no slot.
    void grow(int32_t lastAcked);

    SCTLossList m_ring{};
    // Slot seq & (size - 1) holds the number listed there, -1 for none. Entries not before
    // lastAcked lie within what was sent and not acknowledged, so a size above that span keeps
    // them apart; an older entry in a slot is spent and may be replaced.
    std::vector<int32_t> m_index;
    uint64_t m_examined = 0;
};
