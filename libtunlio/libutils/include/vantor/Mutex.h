// A mutex owned by the thread that locked it; that thread may lock it again and must unlock it
// as often. Only the holder can unlock it.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"

#include <pthread.h>

namespace vantor {

class Condition;

class VANTOR_EXPORT Mutex {
public:
    enum { PRIVATE = 0, SHARED = 1 };

    Mutex();
    explicit Mutex(const char* name);
    Mutex(int type, const char* name = nullptr);
    ~Mutex();

    // 0 when acquired, -1 when the wait failed.
    status_t lock();
    void unlock();
    // 0 when acquired at once, -1 otherwise.
    status_t tryLock();

    class Autolock {
    public:
        inline explicit Autolock(Mutex& mutex) : mLock(mutex) { mLock.lock(); }
        inline explicit Autolock(Mutex* mutex) : mLock(*mutex) { mLock.lock(); }
        inline ~Autolock() { mLock.unlock(); }

    private:
        Mutex& mLock;
    };

private:
    friend class Condition;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    pthread_mutex_t mState;
};

typedef Mutex::Autolock AutoMutex;

} // namespace vantor
