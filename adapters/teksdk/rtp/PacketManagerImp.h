#pragma once

#include <cstdint>
#include <mutex>

class CPacketImp;

// The process-wide output-buffer pool: a binary buddy allocator over one 4 MiB arena in units of
// 1 KiB (blocks of 1 KiB to 2 MiB), with buffer descriptors recycled through a free list. The
// arena and the descriptor batches live until the process ends.
class CPacketManagerImp {
public:
    enum { kUnit = 1024, kArenaUnits = 4096, kMaxOrders = 32, kDescriptorBatch = 1024 };

    static CPacketManagerImp* Instance();

    CPacketImp* Allocate(int size);
    // Takes back a descriptor whose count reached 0, merging its block with free buddies.
    void Free(CPacketImp* packet);

    // Inspection for tests: orders in use, units managed, the free block indexes of an order
    // from the head of its list, and the number of descriptors on the free list.
    int Orders() const { return m_orderCount; }
    int Units() const { return m_unitCount; }
    int FreeBlocks(int order, int* indexes, int max);
    int FreeDescriptors();
    const unsigned char* Base() const { return m_base; }

private:
    struct Block {
        Block* prev = nullptr;
        Block* next = nullptr; // null while the block is not free
        int index = 0;
    };
    struct Order {
        Block* blocks = nullptr;
        Block* head = nullptr;
        int count = 0;
    };

    CPacketManagerImp();
    ~CPacketManagerImp() = delete;

    void Insert(int order, int index);
    void Unlink(int order, Block* block);

    unsigned char* m_raw;
    unsigned char* m_base;
    std::mutex m_lock;
    Order m_orders[kMaxOrders];
    int m_orderCount = 0;
    int m_unitCount = 0;
    CPacketImp* m_freeDescriptors = nullptr;
};
