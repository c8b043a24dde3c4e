/*
 * Counts owners under m_refLock, leaving the lock before the last Release deletes the object
 * holding it.
 */
#include "AddRefAble.h"

int AX_IAddRefAble::AddRef() {
    CCritSecGuard guard(m_refLock);
    return ++m_refCount;
}

int AX_IAddRefAble::Release() {
    int count;
    {
        CCritSecGuard guard(m_refLock);
        count = --m_refCount;
    }
    if (count > 0)
        return count;
    delete this;
    return 0;
}
