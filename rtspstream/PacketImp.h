/*
 * Declares the descriptor behind a pool buffer: it points at a block of the pool's area and
 * carries count, lengths and metadata. The pool, as a friend, fills the fields on allocation and
 * links idle descriptors through m_next.
 */
#pragma once

#include "CritSec.h"
#include "Packet.h"

class CPacketManagerImp;

class CPacketImp : public CPacket {
public:
    enum { kMetadataSize = 104 };

    explicit CPacketImp(CPacketManagerImp* pool) : m_pool(pool) {}

    int Write(const unsigned char* bytes, int length) override;
    unsigned char* GetData() override { return m_data; }
    void SetLength(int length) override { m_length = length; }
    int GetLength() override { return m_length; }
    int GetCapacity() override { return m_capacity; }
    int GetFreeSpace() override;
    unsigned char* GetMetadata() override { return m_metadata; }
    void ClearMetadata() override;
    int Release() override;
    int AddRef() override;
    int GetRefCount() override;

private:
    friend class CPacketManagerImp;

    /* Null, with capacity 0, for a request of 0 bytes and while idle. */
    unsigned char* m_data = nullptr;
    int m_capacity = 0;
    int m_length = 0;
    int m_refCount = 0;
    CCritSec m_lock;
    unsigned char m_metadata[kMetadataSize] = {};
    CPacketImp* m_next = nullptr;
    CPacketManagerImp* m_pool;
};
