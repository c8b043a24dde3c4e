/*
 * Hands out buffers cut from one aligned arena by the binary buddy method. Allocate takes a
 * descriptor, finds the smallest order with a free block that is large enough and splits it down;
 * Free goes the other way, joining a block with its buddy as long as the buddy is free. Each order
 * has a table of blocks by index and a circular list of the free ones, and a non-null next is what
 * marks a block as free. Allocate and Free hold m_lock throughout, and Insert and Unlink count on
 * that.
 */
#include "PacketManagerImp.h"

#include "PacketImp.h"

#include <cstdint>
#include <cstdio>
#include <new>

namespace {
constexpr int kInitialDescriptors = CPacketManagerImp::kArenaUnits / 16 - 1;
}

CPacketManagerImp* CPacketManagerImp::Instance() {
    // Created once even when several streams start together; never destroyed.
    static CPacketManagerImp* const pool = new CPacketManagerImp;
    return pool;
}

CPacketManagerImp::CPacketManagerImp() {
    m_raw = new unsigned char[kArenaUnits * kUnit];
    // Moves up to the next 1 KiB boundary, by a whole unit if the address already lies on one:
    // 5000 becomes 5120, and 4096 becomes 5120 too. That costs up to one unit, hence the unit
    // count of 4095 below.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_raw) + kUnit) & ~static_cast<uintptr_t>(kUnit - 1);
    m_base = m_raw + (aligned - reinterpret_cast<uintptr_t>(m_raw));
    m_unitCount = kArenaUnits - 1;
    // With 4095 units this gives orders 0 to 11, the largest block being 2048 units.
    for (int k = 0; (1 << k) <= m_unitCount && k < kMaxOrders; ++k) {
        Order& order = m_orders[k];
        order.count = kArenaUnits >> k;
        order.blocks = new Block[order.count];
        for (int i = 0; i < order.count; ++i)
            order.blocks[i].index = i;
        m_orderCount = k + 1;
    }
    // Covers the units with one free block per set bit, the largest first in the arena: order 11
    // gets index 0 (units 0 to 2047), order 10 index 2 (units 2048 to 3071), and so on to order 0
    // with index 4094. Unit 4095 lies past the end and is never marked free, so no merge can reach
    // it.
    for (int k = 0; k < m_orderCount; ++k)
        if (m_unitCount & (1 << k))
            Insert(k, (m_unitCount >> k) - 1);
    for (int i = 0; i < kInitialDescriptors; ++i) {
        CPacketImp* d = new CPacketImp;
        d->m_next = m_freeDescriptors;
        m_freeDescriptors = d;
    }
}

// Puts the block at the head, so the block freed last is used first. A lone block points to
// itself, which keeps next non-null for every free block.
void CPacketManagerImp::Insert(int order, int index) {
    Order& o = m_orders[order];
    Block* b = &o.blocks[index];
    if (!o.head) {
        b->prev = b;
        b->next = b;
    } else {
        Block* tail = o.head->prev;
        b->next = o.head;
        b->prev = tail;
        tail->next = b;
        o.head->prev = b;
    }
    o.head = b;
}

void CPacketManagerImp::Unlink(int order, Block* b) {
    Order& o = m_orders[order];
    if (b->next == b) {
        o.head = nullptr;
    } else {
        b->prev->next = b->next;
        b->next->prev = b->prev;
        if (o.head == b)
            o.head = b->next;
    }
    // Null marks the block as taken; Free reads this to decide whether it may merge.
    b->next = nullptr;
    b->prev = nullptr;
}

// Returns null for a negative size, when no block is large enough, or when new descriptors cannot
// be had.
CPacketImp* CPacketManagerImp::Allocate(int size) {
    if (size < 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    CPacketImp* d = m_freeDescriptors;
    if (d) {
        m_freeDescriptors = d->m_next;
    } else {
        CPacketImp* batch = new (std::nothrow) CPacketImp[kDescriptorBatch];
        if (!batch)
            return nullptr;
        std::fprintf(stderr, "==>CPacketManagerImp: allocate buffer:0x%08X size:%d\n",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(batch)),
                     static_cast<int>(sizeof(CPacketImp) * kDescriptorBatch));
        // Element 0 serves this request and the others go on the free list. Descriptors of a batch
        // must never be deleted singly.
        for (int i = 1; i < kDescriptorBatch; ++i) {
            batch[i].m_next = m_freeDescriptors;
            m_freeDescriptors = &batch[i];
        }
        d = &batch[0];
    }
    d->m_next = nullptr;
    d->m_RefCount = 1;
    d->m_Length = 0;
    // A zero-size request uses a descriptor but no arena block; Free sees the null buffer and
    // skips the merging.
    if (size == 0) {
        d->m_buffer = nullptr;
        d->m_Size = 0;
        return d;
    }
    // Computed in 64 bits so that rounding up cannot overflow near INT_MAX. A size of 3000 gives 3
    // units, so b becomes 2 and the buffer has 4096 bytes.
    const int64_t units = (int64_t{size} + kUnit - 1) / kUnit;
    int b = 0;
    while ((int64_t{1} << b) < units && b < kMaxOrders - 1)
        ++b;
    int i = b;
    while (i < m_orderCount && !m_orders[i].head)
        ++i;
    if (i >= m_orderCount) {
        // No block was found, so the descriptor goes back to the free list.
        d->m_next = m_freeDescriptors;
        m_freeDescriptors = d;
        return nullptr;
    }
    Block* block = m_orders[i].head;
    int index = block->index;
    Unlink(i, block);
    d->m_buffer = m_base + (static_cast<size_t>(index) << i) * kUnit;
    d->m_Size = (1 << b) * kUnit;
    // Keeps the lower half at each split and frees the upper one, so the buffer address set above
    // stays right. Block 3 of order 4, split for order 2, frees block 7 of order 3 and block 13 of
    // order 2 and leaves block 12, which also starts at unit 48.
    for (int k = i - 1; k >= b; --k) {
        index *= 2;
        Insert(k, index + 1);
    }
    return d;
}

void CPacketManagerImp::Free(CPacketImp* packet) {
    if (!packet)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (packet->m_buffer && packet->m_Size != 0) {
        // Order and index are recovered from address and size alone: a buffer of 4096 bytes at
        // unit 48 is block 12 of order 2.
        const int unit = static_cast<int>((packet->m_buffer - m_base) / kUnit);
        int k = 0;
        while ((kUnit << k) < packet->m_Size)
            ++k;
        int a = unit >> k;
        // Block 12 with buddy 13 free becomes block 6 of order 3, and with buddy 7 free block 3 of
        // order 4. The top order has nothing above it to merge into.
        while (k < m_orderCount - 1) {
            const int buddy = (a % 2 == 0) ? a + 1 : a - 1;
            Block* bb = &m_orders[k].blocks[buddy];
            if (!bb->next)
                break;
            Unlink(k, bb);
            a /= 2;
            ++k;
        }
        Insert(k, a);
    }
    packet->m_next = m_freeDescriptors;
    m_freeDescriptors = packet;
}

// Returns the full number of free blocks even if max is smaller or indexes is null.
int CPacketManagerImp::FreeBlocks(int order, int* indexes, int max) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (order < 0 || order >= m_orderCount)
        return 0;
    int n = 0;
    Block* head = m_orders[order].head;
    for (Block* b = head; b; b = b->next == head ? nullptr : b->next) {
        if (n < max && indexes)
            indexes[n] = b->index;
        ++n;
    }
    return n;
}

int CPacketManagerImp::FreeDescriptors() {
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    for (CPacketImp* d = m_freeDescriptors; d; d = d->m_next)
        ++n;
    return n;
}
