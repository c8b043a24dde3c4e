#include "HandlePool.h"

#include <QtGlobal>

int HandlePool::AllocHandle() {
    {
        std::lock_guard<std::mutex> lock(m_poolLock);
        for (int i = 0; i < kSize; ++i) {
            if (!m_used[i]) {
                m_used[i] = true;
                return m_base + i;
            }
        }
    }
    qDebug("freeport error-------------\n");
    return 0;
}

void HandlePool::FreeHandle(int handle) {
    const int slot = handle - m_base;
    if (slot < 0 || slot >= kSize)
        return;
    std::lock_guard<std::mutex> lock(m_poolLock);
    m_used[slot] = false;
}

int HandlePool::TakeHandle(int vendorHandle, HandleKind kind, const std::function<void(int vendorHandle)>& close) {
    const int own = AllocHandle();
    if (own == 0) {
        close(vendorHandle);
        return 0;
    }
    MapHandles(vendorHandle, own, kind);
    return own;
}

void HandlePool::MapHandles(int vendorHandle, int ownHandle, HandleKind kind) {
    {
        std::lock_guard<std::mutex> lock(m_toOwnLock);
        m_vendorToOwn[{kind, vendorHandle}] = ownHandle;
    }
    std::lock_guard<std::mutex> lock(m_toVendorLock);
    m_ownToVendor[ownHandle] = {kind, vendorHandle};
}

int HandlePool::ToVendorHandle(int ownHandle) const {
    std::lock_guard<std::mutex> lock(m_toVendorLock);
    auto it = m_ownToVendor.find(ownHandle);
    return it == m_ownToVendor.end() ? -1 : it->second.second;
}

int HandlePool::ToOwnHandle(int vendorHandle, HandleKind kind) const {
    std::lock_guard<std::mutex> lock(m_toOwnLock);
    auto it = m_vendorToOwn.find({kind, vendorHandle});
    return it == m_vendorToOwn.end() ? -1 : it->second;
}

void HandlePool::UnmapHandle(int ownHandle) {
    std::pair<HandleKind, int> vendorHandle;
    {
        std::lock_guard<std::mutex> lock(m_toVendorLock);
        auto it = m_ownToVendor.find(ownHandle);
        if (it == m_ownToVendor.end())
            return;
        vendorHandle = it->second;
        m_ownToVendor.erase(it);
    }
    std::lock_guard<std::mutex> lock(m_toOwnLock);
    auto it = m_vendorToOwn.find(vendorHandle);
    if (it != m_vendorToOwn.end() && it->second == ownHandle)
        m_vendorToOwn.erase(it);
}

void HandlePool::ReleaseHandle(int ownHandle) {
    FreeHandle(ownHandle);
    UnmapHandle(ownHandle);
}
