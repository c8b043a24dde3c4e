// A condition variable over a Mutex. wait() releases one level of the caller's mutex while it
// sleeps; a caller holding the mutex more than once would keep it held and must not wait.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/Timers.h"

namespace vantor {

class Mutex;

class VANTOR_EXPORT Condition {
public:
    enum { PRIVATE = 0, SHARED = 1 };

    Condition();
    explicit Condition(int type);
    ~Condition();

    // 0 when woken by signal or broadcast, -1 on failure; mutex is held again on return.
    status_t wait(Mutex& mutex);
    // As wait, at most reltime nanoseconds (whole milliseconds, measured on the monotonic clock);
    // -1 on time-out.
    status_t waitRelative(Mutex& mutex, nsecs_t reltime);
    // Wakes one waiting thread, if any; nothing is remembered when none waits.
    void signal();
    // Wakes every thread waiting at this moment and returns after the last has woken.
    void broadcast();

private:
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    struct WinCondition;
    status_t waitImpl(Mutex& mutex, bool timed, nsecs_t reltime);

    WinCondition* mState;
};

} // namespace vantor
