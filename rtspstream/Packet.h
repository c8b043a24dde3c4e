#pragma once

// A reference-counted byte buffer of the frame pool. Created with count 1 by
// CPacketManager::Allocate; the last Release returns it to the pool.
class CPacket {
public:
    virtual ~CPacket() = default;
    // Copies as many bytes as fit behind the used part; returns the count copied.
    virtual int Write(const unsigned char* bytes, int length) = 0;
    virtual unsigned char* GetData() = 0;
    virtual void SetLength(int length) = 0;
    virtual int GetLength() = 0;
    virtual int GetCapacity() = 0;
    virtual int GetFreeSpace() = 0;
    virtual unsigned char* GetMetadata() = 0;
    virtual void ClearMetadata() = 0;
    virtual int Release() = 0;
    virtual int AddRef() = 0;
    virtual int GetRefCount() = 0;
};
