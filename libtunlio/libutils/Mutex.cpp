/*
 * Wraps a pthread mutex that its owner may lock again; each successful lock needs its own unlock.
 * Failure to lock is returned as -1, while failure to unlock is just logged.
 */
#include "vantor/Mutex.h"

#include "vantor/log.h"

#include <cerrno>

namespace vantor {

Mutex::Mutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mState, &attr);
    // The attributes are needed during initialisation alone; destroying them does not affect the
    // mutex.
    pthread_mutexattr_destroy(&attr);
}

Mutex::Mutex(const char*) : Mutex() {}

Mutex::Mutex(int, const char*) : Mutex() {}

Mutex::~Mutex() {
    pthread_mutex_destroy(&mState);
}

status_t Mutex::lock() {
    return pthread_mutex_lock(&mState) == 0 ? 0 : -1;
}

void Mutex::unlock() {
    if (pthread_mutex_unlock(&mState) != 0)
        __vantor_log_print(VANTOR_LOG_WARN, "thread", "WARNING: bad result from unlocking mutex\n");
}

status_t Mutex::tryLock() {
    const int err = pthread_mutex_trylock(&mState);
    if (err == 0)
        return 0;
    // EBUSY merely means that another thread holds the mutex, so it gives -1 without a warning.
    if (err != EBUSY)
        __vantor_log_print(VANTOR_LOG_WARN, "thread", "WARNING: bad result from try-locking mutex\n");
    return -1;
}

} // namespace vantor
