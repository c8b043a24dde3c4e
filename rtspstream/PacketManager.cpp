/*
 * Forwards allocation to the single CPacketManagerImp; the object itself holds no state.
 */
#include "PacketManager.h"

#include "PacketImp.h"
#include "PacketManagerImp.h"

CPacketManager* CPacketManager::GetInstance() {
    static CPacketManager instance;
    return &instance;
}

CPacket* CPacketManager::Allocate(int size) {
    return CPacketManagerImp::GetInstance()->Allocate(size);
}
