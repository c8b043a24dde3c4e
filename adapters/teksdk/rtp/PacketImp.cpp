/*
 * Fills a pool buffer and counts its references. The Release that brings the count to 0 gives the
 * descriptor back to CPacketManagerImp for reuse instead of deleting it.
 */
#include "PacketImp.h"

#include "PacketManagerImp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int CPacketImp::Write(const unsigned char* src, int len) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A write that does not fit is cut short: with 1000 of 1024 bytes used, 100 bytes offered give
    // 24 written.
    const int n = std::min(len, m_Size - m_Length);
    if (n <= 0 || !src)
        return 0;
    std::memcpy(m_buffer + m_Length, src, n);
    m_Length += n;
    return n;
}

int CPacketImp::GetFree() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_Size - m_Length;
}

void CPacketImp::ClearInfo() {
    std::memset(m_info, 0, sizeof m_info);
}

int CPacketImp::Release() {
    int count;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_RefCount == 0)
            std::printf("m_RefCount is %d m_Length is %d m_Size is %d \r\n", m_RefCount, m_Length, m_Size);
        count = --m_RefCount;
    }
    // Done outside m_lock and judged by the local count, because once freed the descriptor may at
    // once be handed to another thread.
    if (count == 0)
        CPacketManagerImp::Instance()->Free(this);
    return count;
}

int CPacketImp::AddRef() {
    std::lock_guard<std::mutex> lock(m_lock);
    return ++m_RefCount;
}

int CPacketImp::GetRefCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_RefCount;
}
