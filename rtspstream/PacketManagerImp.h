#pragma once

#include "CritSec.h"

#include <vector>

class CPacketImp;

// The pool behind CPacketManager: one 4 MiB area cut into buffers by a binary buddy
// allocator in 1 KiB units (blocks of 1 KiB to 2 MiB), and recycled buffer descriptors.
class CPacketManagerImp {
public:
    enum { kPoolKiB = 4096, kUnit = 1024, kDescriptorBatch = 1024 };

    static CPacketManagerImp* GetInstance();
    CPacketManagerImp();
    ~CPacketManagerImp();
    CPacketManagerImp(const CPacketManagerImp&) = delete;
    CPacketManagerImp& operator=(const CPacketManagerImp&) = delete;

    CPacketImp* Allocate(int size);
    // Takes back a buffer whose count reached 0.
    void Return(CPacketImp* packet);

    int Orders() const { return static_cast<int>(m_orders.size()); }
    // Number of free blocks of order k (blocks of 2^k KiB).
    int FreeBlocks(int order);
    int UsableKiB() const { return m_usableKiB; }

private:
    struct Order {
        std::vector<char> onFreeList; // per block index
        std::vector<int> freeList;    // block indexes, taken from the back
    };

    void PushFree(int order, int index);
    void RemoveFree(int order, int index);
    CPacketImp* TakeDescriptor();

    unsigned char* m_raw;
    unsigned char* m_base;
    CCritSec m_lock;
    std::vector<Order> m_orders;
    int m_usableKiB;
    CPacketImp* m_freeDescriptors = nullptr;
};
