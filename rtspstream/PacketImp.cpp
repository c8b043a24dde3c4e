/*
 * Implements the counted buffer that the pool hands out. Writes append behind m_length, and the
 * count changes under the buffer's own lock; the Release that brings it to 0 sends the buffer back
 * to the pool.
 */
#include "PacketImp.h"

#include "PacketManagerImp.h"

#include <cstdio>
#include <cstring>

int CPacketImp::Write(const unsigned char* bytes, int length) {
    CCritSecGuard guard(m_lock);
    int n = m_capacity - m_length;
    // With capacity 1024 and 1000 used, a write of 100 copies 24.
    if (length < n)
        n = length;
    if (n <= 0 || !bytes)
        return 0;
    memcpy(m_data + m_length, bytes, static_cast<size_t>(n));
    m_length += n;
    return n;
}

int CPacketImp::GetFreeSpace() {
    CCritSecGuard guard(m_lock);
    return m_capacity - m_length;
}

void CPacketImp::ClearMetadata() {
    memset(m_metadata, 0, sizeof(m_metadata));
}

int CPacketImp::AddRef() {
    CCritSecGuard guard(m_lock);
    return ++m_refCount;
}

int CPacketImp::GetRefCount() {
    CCritSecGuard guard(m_lock);
    return m_refCount;
}

int CPacketImp::Release() {
    int count;
    {
        CCritSecGuard guard(m_lock);
        if (m_refCount <= 0) {
            printf("m_RefCount is %d m_Length is %d m_Size is %d \r\n", m_refCount, m_length, m_capacity);
            return m_refCount; // already returned: never freed twice
        }
        count = --m_refCount;
    }
    // The buffer's lock is already free here, so it is not held while the pool takes its own.
    if (count == 0)
        m_pool->Return(this);
    return count;
}
