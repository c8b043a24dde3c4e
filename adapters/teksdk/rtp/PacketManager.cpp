#include "PacketManager.h"

#include "PacketImp.h"
#include "PacketManagerImp.h"

CPacketManager::CPacketManager() {
    CPacketManagerImp::Instance();
}

CPacketManager* CPacketManager::Instance() {
    // Created once even when several streams start together; never destroyed.
    static CPacketManager* const manager = new CPacketManager;
    return manager;
}

CPacket* CPacketManager::Allocate(int size) {
    Instance();
    return CPacketManagerImp::Instance()->Allocate(size);
}
