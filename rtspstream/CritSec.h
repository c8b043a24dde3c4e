#pragma once

#include <pthread.h>

// Lock wrapper over a recursive mutex: the owning thread may take it again.
class CCritSec {
public:
    CCritSec();
    ~CCritSec();
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    int Lock();
    int Unlock();

private:
    pthread_mutex_t m_cs;
    int m_destroyed;
};

// Holds a CCritSec for the length of a block.
class CCritSecGuard {
public:
    explicit CCritSecGuard(CCritSec& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CCritSecGuard() { m_cs.Unlock(); }
    CCritSecGuard(const CCritSecGuard&) = delete;
    CCritSecGuard& operator=(const CCritSecGuard&) = delete;

private:
    CCritSec& m_cs;
};
