#pragma once

// An output buffer of the frame pool. Handed out with count 1; the last Release gives it back.
class CPacket {
public:
    virtual ~CPacket() = default;
    // Appends up to len bytes behind the used part, clamped to the free space; returns the count.
    virtual int Write(const unsigned char* src, int len) = 0;
    virtual unsigned char* GetBuffer() = 0;
    virtual void SetLength(int n) = 0;
    virtual int GetLength() = 0;
    virtual int GetSize() = 0;
    virtual int GetFree() = 0;
    // The buffer's side record of 104 bytes.
    virtual unsigned char* GetInfo() = 0;
    virtual void ClearInfo() = 0;
    virtual int Release() = 0;
    virtual int AddRef() = 0;
    virtual int GetRefCount() = 0;
};
