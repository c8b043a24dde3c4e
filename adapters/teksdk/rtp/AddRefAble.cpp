/*
 * Counts references under the object's own lock and deletes the object only after letting that
 * lock go, since the mutex is one of its members.
 */
#include "AddRefAble.h"

int AddRefAble::AddRef() {
    std::lock_guard<std::mutex> lock(m_refLock);
    return ++m_refCount;
}

int AddRefAble::Release() {
    int count;
    {
        std::lock_guard<std::mutex> lock(m_refLock);
        count = --m_refCount;
    }
    if (count <= 0) {
        delete this;
        return 0;
    }
    return count;
}
