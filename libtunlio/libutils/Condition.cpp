#include "vantor/Condition.h"

#include "vantor/Mutex.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantor {

// Waiters sleep on a counting semaphore: signal releases one token, broadcast one per waiter and
// then waits until every woken waiter has taken its token. Waiters arriving during a broadcast
// queue behind it, so the broadcast wakes exactly the threads that were waiting when it began.
struct Condition::WinCondition {
    std::mutex lock;                  // guards every field below
    std::condition_variable semaWake; // waiters sleep here until a token is available
    std::condition_variable waitersDone;
    int waitersCount = 0;
    int sema = 0; // released tokens not yet taken
    bool wasBroadcast = false;
};

Condition::Condition() : mState(new WinCondition) {}

Condition::Condition(int) : Condition() {}

Condition::~Condition() {
    delete mState;
}

status_t Condition::wait(Mutex& mutex) {
    return waitImpl(mutex, false, 0);
}

status_t Condition::waitRelative(Mutex& mutex, nsecs_t reltime) {
    return waitImpl(mutex, true, reltime);
}

status_t Condition::waitImpl(Mutex& mutex, bool timed, nsecs_t reltime) {
    WinCondition* c = mState;
    // The deadline is on the monotonic clock; the wait is in whole milliseconds (truncated).
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timed ? (reltime > 0 ? reltime / 1000000 : 0) : 0);
    std::unique_lock<std::mutex> guard(c->lock);
    c->semaWake.wait(guard, [c] { return !c->wasBroadcast; });
    c->waitersCount++;
    mutex.unlock();

    bool woken;
    if (timed)
        woken = c->semaWake.wait_until(guard, deadline, [c] { return c->sema > 0; });
    else {
        c->semaWake.wait(guard, [c] { return c->sema > 0; });
        woken = true;
    }
    if (woken)
        c->sema--;
    c->waitersCount--;
    if (c->wasBroadcast && c->waitersCount == 0)
        c->waitersDone.notify_all();
    guard.unlock();

    mutex.lock();
    return woken ? 0 : -1;
}

void Condition::signal() {
    WinCondition* c = mState;
    std::lock_guard<std::mutex> guard(c->lock);
    if (c->waitersCount > c->sema) {
        c->sema++;
        c->semaWake.notify_all();
    }
}

void Condition::broadcast() {
    WinCondition* c = mState;
    std::unique_lock<std::mutex> guard(c->lock);
    if (c->waitersCount > 0) {
        c->wasBroadcast = true;
        c->sema = c->waitersCount;
        c->semaWake.notify_all();
        c->waitersDone.wait(guard, [c] { return c->waitersCount == 0; });
        c->wasBroadcast = false;
        c->sema = 0;
        c->semaWake.notify_all(); // let waiters that arrived meanwhile in
    }
}

} // namespace vantor
