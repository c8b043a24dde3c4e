/*
 * Cuts one malloc area into power-of-two blocks and merges them again. Allocate takes a
 * descriptor, finds the smallest order with a free block and splits it down; Return joins the
 * block with its free buddies and recycles the descriptor. Each order keeps a list of free indexes
 * and a flag per index, which PushFree and RemoveFree change together. These helpers take no lock,
 * so Allocate and Return hold m_lock around them.
 */
#include "PacketManagerImp.h"

#include "PacketImp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

CPacketManagerImp* CPacketManagerImp::GetInstance() {
    // Lives until the process ends, so that buffers still held at exit stay valid.
    static CPacketManagerImp* instance = new CPacketManagerImp;
    return instance;
}

CPacketManagerImp::CPacketManagerImp() : m_raw(static_cast<unsigned char*>(malloc(kPoolKiB * kUnit))) {
    // The first 1 KiB boundary strictly above the area's start.
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_raw);
    m_base = m_raw + (kUnit - start % kUnit);
    // One unit is given up to the alignment. Without an area there are no orders, and requests
    // above 0 bytes get null.
    m_usableKiB = m_raw ? kPoolKiB - 1 : 0;
    for (int k = 0; (1 << k) <= m_usableKiB; ++k) {
        Order order;
        int count = m_usableKiB >> k;
        // Rounded up to an even count so that the buddy of the last block has a flag too, which
        // stays 0.
        order.onFreeList.assign(static_cast<size_t>(count + (count & 1)), 0);
        m_orders.push_back(order);
        // 4095 has its twelve low bits set, so orders 0 to 11 start with one block each: order 11
        // covers KiB 0 to 2047, order 10 (index 2) KiB 2048 to 3071.
        if (m_usableKiB & (1 << k))
            PushFree(k, count - 1);
    }
    for (int i = 0; i < m_usableKiB / 16; ++i) {
        CPacketImp* d = new CPacketImp(this);
        d->m_next = m_freeDescriptors;
        m_freeDescriptors = d;
    }
}

CPacketManagerImp::~CPacketManagerImp() {
    while (m_freeDescriptors) {
        CPacketImp* d = m_freeDescriptors;
        m_freeDescriptors = d->m_next;
        delete d;
    }
    free(m_raw);
}

void CPacketManagerImp::PushFree(int order, int index) {
    m_orders[order].onFreeList[index] = 1;
    m_orders[order].freeList.push_back(index);
}

void CPacketManagerImp::RemoveFree(int order, int index) {
    std::vector<int>& list = m_orders[order].freeList;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == index) {
            // The last entry fills the gap; the sequence of the list does not matter.
            list[i] = list.back();
            list.pop_back();
            break;
        }
    }
    m_orders[order].onFreeList[index] = 0;
}

int CPacketManagerImp::FreeBlocks(int order) {
    CCritSecGuard guard(m_lock);
    return order >= 0 && order < Orders() ? static_cast<int>(m_orders[order].freeList.size()) : 0;
}

CPacketImp* CPacketManagerImp::TakeDescriptor() {
    if (!m_freeDescriptors) {
        for (int i = 0; i < kDescriptorBatch; ++i) {
            CPacketImp* d = new (std::nothrow) CPacketImp(this);
            if (!d)
                break;
            d->m_next = m_freeDescriptors;
            m_freeDescriptors = d;
        }
        fprintf(stderr, "==>CPacketManagerImp: allocate buffer:%p size:%d\n", static_cast<void*>(m_freeDescriptors),
                static_cast<int>(kDescriptorBatch * sizeof(CPacketImp)));
        if (!m_freeDescriptors)
            return nullptr;
    }
    CPacketImp* d = m_freeDescriptors;
    m_freeDescriptors = d->m_next;
    d->m_next = nullptr;
    return d;
}

CPacketImp* CPacketManagerImp::Allocate(int size) {
    CCritSecGuard guard(m_lock);
    if (size < 0)
        return nullptr;
    CPacketImp* d = TakeDescriptor();
    if (!d)
        return nullptr;
    d->m_refCount = 1;
    d->m_length = 0;
    d->m_capacity = 0;
    d->m_data = nullptr;
    if (size == 0)
        return d;
    // 3000 bytes round up to 3 KiB, then to order 2, a block of 4096 bytes.
    const int kib = (size + kUnit - 1) / kUnit;
    int n = 0;
    while ((1 << n) < kib)
        ++n;
    int j = n;
    while (j < Orders() && m_orders[j].freeList.empty())
        ++j;
    if (j >= Orders()) {
        d->m_next = m_freeDescriptors;
        m_freeDescriptors = d;
        return nullptr;
    }
    int index = m_orders[j].freeList.back();
    RemoveFree(j, index);
    // Splitting order 3 index 510 for order 2 keeps index 1020 and frees its other half, 1021.
    for (int k = j - 1; k >= n; --k) {
        index *= 2;
        PushFree(k, index + 1);
    }
    d->m_data = m_base + static_cast<size_t>(index) * (static_cast<size_t>(1) << n) * kUnit;
    d->m_capacity = (1 << n) * kUnit;
    return d;
}

void CPacketManagerImp::Return(CPacketImp* packet) {
    CCritSecGuard guard(m_lock);
    if (packet->m_data) {
        int order = 0;
        while ((1 << order) * kUnit < packet->m_capacity)
            ++order;
        // The offset in KiB divided by the block size gives the index within the order.
        int index = static_cast<int>((packet->m_data - m_base) / kUnit) >> order;
        while (order + 1 < Orders()) {
            // Two halves of a block differ in the lowest bit: 1020 and 1021 merge into index 510
            // of the next order.
            const int buddy = index ^ 1;
            if (buddy >= static_cast<int>(m_orders[order].onFreeList.size()) || !m_orders[order].onFreeList[buddy])
                break;
            RemoveFree(order, buddy);
            index >>= 1;
            ++order;
        }
        PushFree(order, index);
    }
    packet->m_data = nullptr;
    packet->m_capacity = 0;
    packet->m_length = 0;
    packet->m_next = m_freeDescriptors;
    m_freeDescriptors = packet;
}
