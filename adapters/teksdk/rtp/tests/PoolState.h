#pragma once

// The free lists of the process-wide output-buffer pool, for comparing its state.

#include "Packet.h"
#include "PacketManager.h"
#include "PacketManagerImp.h"

#include <vector>

using PoolState = std::vector<std::vector<int>>;

inline PoolState FreeLists() {
    CPacketManagerImp* pool = CPacketManagerImp::Instance();
    PoolState state(static_cast<size_t>(pool->Orders()));
    for (int k = 0; k < pool->Orders(); ++k) {
        state[static_cast<size_t>(k)].resize(static_cast<size_t>(pool->FreeBlocks(k, nullptr, 0)));
        pool->FreeBlocks(k, state[static_cast<size_t>(k)].data(),
                         static_cast<int>(state[static_cast<size_t>(k)].size()));
    }
    return state;
}

// As constructed: one block per order, units 0 to 4094 tiled largest first.
inline PoolState ConstructedFreeLists() {
    PoolState state(12);
    for (int k = 0; k < 12; ++k)
        state[static_cast<size_t>(k)] = {(4095 >> k) - 1};
    return state;
}

// Takes every block of the pool (1 KiB each); releases them when destroyed.
class PoolDrain {
public:
    PoolDrain() {
        while (CPacket* p = CPacketManager::Instance()->Allocate(1024))
            m_held.push_back(p);
    }
    ~PoolDrain() {
        for (CPacket* p : m_held)
            p->Release();
    }
    size_t Held() const { return m_held.size(); }

private:
    std::vector<CPacket*> m_held;
};
