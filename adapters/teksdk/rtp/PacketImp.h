#pragma once

#include "Packet.h"

#include <mutex>

// A buffer descriptor of CPacketManagerImp: a block of the pool's arena (none for a zero-size
// request) with its used length and reference count.
class CPacketImp : public CPacket {
public:
    enum { kInfoSize = 104 };

    int Write(const unsigned char* src, int len) override;
    unsigned char* GetBuffer() override { return m_buffer; }
    void SetLength(int n) override { m_Length = n; }
    int GetLength() override { return m_Length; }
    int GetSize() override { return m_Size; }
    int GetFree() override;
    unsigned char* GetInfo() override { return m_info; }
    void ClearInfo() override;
    int Release() override;
    int AddRef() override;
    int GetRefCount() override;

private:
    friend class CPacketManagerImp;

    unsigned char* m_buffer = nullptr;
    int m_Size = 0;
    int m_Length = 0;
    int m_RefCount = 0;
    std::mutex m_lock;
    unsigned char m_info[kInfoSize] = {};
    CPacketImp* m_next = nullptr;
};
