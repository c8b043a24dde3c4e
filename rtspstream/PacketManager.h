#pragma once

class CPacket;

// The process-wide frame buffer pool.
class CPacketManager {
public:
    static CPacketManager* GetInstance();
    // A buffer of at least size bytes with count 1 and length 0, or null when the pool
    // has no free block large enough.
    CPacket* Allocate(int size);
};
