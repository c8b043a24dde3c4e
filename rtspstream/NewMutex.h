#pragma once

#include "AddRefAble.h"
#include "CritSec.h"

// The small mutex family used by the TCP client: an abstract lock, a lock that
// does nothing, and a real (recursive) one.
class CNewMutex : public AX_IAddRefAble {
public:
    virtual int Lock() = 0;
    virtual int Unlock() = 0;
};

class CNullMutex : public CNewMutex {
public:
    int Lock() override { return 0; }
    int Unlock() override { return 0; }
};

class CThreadMutex : public CNewMutex {
public:
    int Lock() override { return m_cs.Lock(); }
    int Unlock() override { return m_cs.Unlock(); }

private:
    CCritSec m_cs;
};

// Holds a CNewMutex for the length of a block.
class CNewMutexGuard {
public:
    explicit CNewMutexGuard(CNewMutex* mutex) : m_mutex(mutex) { m_mutex->Lock(); }
    ~CNewMutexGuard() { m_mutex->Unlock(); }
    CNewMutexGuard(const CNewMutexGuard&) = delete;
    CNewMutexGuard& operator=(const CNewMutexGuard&) = delete;

private:
    CNewMutex* m_mutex;
};
