/*
 * Implements the atomic operations with compiler builtins. The and/or operations are retry loops
 * around vantor_atomic_cas, and inc and dec go through vantor_atomic_add. Where a load or store
 * needs ordering on its other side too, a read-modify-write on the shared gFence supplies it.
 */
#include "vantor/atomic.h"

namespace {
// Adding 0 leaves this at 0; it exists to be the target of fullFence.
volatile int32_t gFence;

// A locked read-modify-write: a full fence on this processor, and one the thread sanitizer models.
inline void fullFence() {
    __atomic_fetch_add(&gFence, 0, __ATOMIC_SEQ_CST);
}
} // namespace

extern "C" {

void vantor_compiler_barrier(void) {
    // Restrains the compiler alone; no processor fence is issued.
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

void vantor_memory_barrier(void) {
    fullFence();
}

int32_t vantor_atomic_acquire_load(volatile const int32_t* addr) {
    return __atomic_load_n(addr, __ATOMIC_ACQUIRE);
}

int32_t vantor_atomic_release_load(volatile const int32_t* addr) {
    // Acquire orders what follows the load; this fence keeps earlier accesses ahead of it.
    fullFence();
    return __atomic_load_n(addr, __ATOMIC_ACQUIRE);
}

void vantor_atomic_acquire_store(int32_t value, volatile int32_t* addr) {
    __atomic_store_n(addr, value, __ATOMIC_RELEASE);
    fullFence();
}

void vantor_atomic_release_store(int32_t value, volatile int32_t* addr) {
    __atomic_store_n(addr, value, __ATOMIC_RELEASE);
}

int vantor_atomic_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr) {
    // On failure the builtin writes the value it found into oldvalue, which is a by-value
    // parameter, so the caller learns just 0 or 1.
    return __atomic_compare_exchange_n(addr, &oldvalue, newvalue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) ? 0 : 1;
}

int vantor_atomic_acquire_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr) {
    return vantor_atomic_cas(oldvalue, newvalue, addr);
}

int vantor_atomic_release_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr) {
    return vantor_atomic_cas(oldvalue, newvalue, addr);
}

int32_t vantor_atomic_add(int32_t increment, volatile int32_t* addr) {
    return __atomic_fetch_add(addr, increment, __ATOMIC_SEQ_CST);
}

int32_t vantor_atomic_inc(volatile int32_t* addr) {
    return vantor_atomic_add(1, addr);
}

int32_t vantor_atomic_dec(volatile int32_t* addr) {
    return vantor_atomic_add(-1, addr);
}

int32_t vantor_atomic_and(int32_t value, volatile int32_t* addr) {
    int32_t old;
    do {
        // A relaxed read is enough: the swap succeeds only while *addr still equals old, else the
        // loop reads again.
        old = __atomic_load_n(addr, __ATOMIC_RELAXED);
    } while (vantor_atomic_cas(old, old & value, addr) != 0);
    return old;
}

int32_t vantor_atomic_or(int32_t value, volatile int32_t* addr) {
    int32_t old;
    do {
        old = __atomic_load_n(addr, __ATOMIC_RELAXED);
    } while (vantor_atomic_cas(old, old | value, addr) != 0);
    return old;
}

} // extern "C"
