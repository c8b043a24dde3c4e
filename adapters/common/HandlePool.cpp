/*
 * Hands out numbered handles from a fixed set of slots and keeps two maps that translate them to
 * and from SDK handles. The public methods that touch this state take the one mutex and work
 * through the Locked helpers, which expect it held and must not take it again, as it is not
 * recursive. Slot and map change under a single lock when a handle is taken or released, so other
 * threads never see one without the other.
 */
#include "HandlePool.h"

#include <QtGlobal>

#include <climits>

// Rounding down to whole generations keeps the largest handle, base + 1000 × m_generations - 1,
// below INT_MAX.
HandlePool::HandlePool(int base) : m_base(base), m_generations((INT_MAX - base) / kSize) {
    // Every slot starts before its first generation: the first handles are base .. base + 999.
    for (int& generation : m_generation)
        generation = -1;
}

int HandlePool::AllocLocked() {
    for (int i = 0; i < kSize; ++i) {
        const int slot = (m_next + i) % kSize;
        if (!m_used[slot]) {
            m_used[slot] = true;
            m_generation[slot] = (m_generation[slot] + 1) % m_generations;
            m_next = (slot + 1) % kSize;
            return m_base + slot + kSize * m_generation[slot];
        }
    }
    return 0;
}

int HandlePool::SlotInUseLocked(int handle) const {
    // A smaller value would give a negative offset, and its remainder would index before the
    // arrays.
    if (handle < m_base)
        return -1;
    // With base 1, handle 2006 has offset 2005, so slot 5 and generation 2; once slot 5 is handed
    // out again as 3006, handle 2006 no longer matches.
    const int offset = handle - m_base;
    const int slot = offset % kSize;
    return m_used[slot] && m_generation[slot] == offset / kSize ? slot : -1;
}

void HandlePool::FreeLocked(int handle) {
    const int slot = SlotInUseLocked(handle);
    if (slot >= 0)
        m_used[slot] = false;
}

void HandlePool::MapLocked(int vendorHandle, int ownHandle, HandleKind kind) {
    m_vendorToOwn[{kind, vendorHandle}] = ownHandle;
    m_ownToVendor[ownHandle] = {kind, vendorHandle};
}

void HandlePool::UnmapLocked(int ownHandle) {
    auto own = m_ownToVendor.find(ownHandle);
    if (own == m_ownToVendor.end())
        return;
    // The SDK may have reused its number, and a later MapLocked then pointed this entry at a newer
    // own handle; erasing it unchecked would cut off that newer object.
    auto vendor = m_vendorToOwn.find(own->second);
    if (vendor != m_vendorToOwn.end() && vendor->second == ownHandle)
        m_vendorToOwn.erase(vendor);
    m_ownToVendor.erase(own);
}

int HandlePool::AllocHandle() {
    int handle;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handle = AllocLocked();
    }
    if (handle == 0)
        qDebug("freeport error-------------\n");
    return handle;
}

void HandlePool::FreeHandle(int handle) {
    std::lock_guard<std::mutex> lock(m_lock);
    FreeLocked(handle);
}

int HandlePool::TakeHandle(int vendorHandle, HandleKind kind, const std::function<void(int vendorHandle)>& close) {
    int own;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        own = AllocLocked();
        if (own != 0)
            MapLocked(vendorHandle, own, kind);
    }
    if (own == 0) {
        qDebug("freeport error-------------\n");
        // Called after the lock is released, so close may itself use the pool without deadlock.
        close(vendorHandle);
    }
    return own;
}

void HandlePool::MapHandles(int vendorHandle, int ownHandle, HandleKind kind) {
    std::lock_guard<std::mutex> lock(m_lock);
    MapLocked(vendorHandle, ownHandle, kind);
}

int HandlePool::ToVendorHandle(int ownHandle) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_ownToVendor.find(ownHandle);
    return it == m_ownToVendor.end() ? -1 : it->second.second;
}

int HandlePool::ToOwnHandle(int vendorHandle, HandleKind kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_vendorToOwn.find({kind, vendorHandle});
    return it == m_vendorToOwn.end() ? -1 : it->second;
}

void HandlePool::UnmapHandle(int ownHandle) {
    std::lock_guard<std::mutex> lock(m_lock);
    UnmapLocked(ownHandle);
}

void HandlePool::ReleaseHandle(int ownHandle) {
    std::lock_guard<std::mutex> lock(m_lock);
    UnmapLocked(ownHandle);
    FreeLocked(ownHandle);
}
