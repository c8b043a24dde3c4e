#pragma once

class CPacket;

// Facade of the output-buffer pool; its creation creates the pool.
class CPacketManager {
public:
    static CPacketManager* Instance();
    // A buffer of at least size bytes with count 1 and length 0, or null.
    CPacket* Allocate(int size);

private:
    CPacketManager();
};
