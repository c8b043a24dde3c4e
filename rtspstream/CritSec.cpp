/*
 * Wraps a pthread mutex whose recursive type lets nested guards on one thread succeed, provided
 * each Lock is matched by an Unlock.
 */
#include "CritSec.h"

CCritSec::CCritSec() : m_destroyed(0) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_cs, &attr);
    pthread_mutexattr_destroy(&attr);
}

CCritSec::~CCritSec() {
    if (!m_destroyed) {
        pthread_mutex_destroy(&m_cs);
        m_destroyed = 1;
    }
}

int CCritSec::Lock() {
    pthread_mutex_lock(&m_cs);
    return 0;
}

int CCritSec::Unlock() {
    pthread_mutex_unlock(&m_cs);
    return 0;
}
