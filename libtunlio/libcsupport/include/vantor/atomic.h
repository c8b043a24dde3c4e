// 32-bit atomic operations on aligned signed integers: the value comes first, the address last.
// Read-modify-write operations are full barriers. vantor_atomic_*cas returns 0 when it swapped.
#pragma once

#include "vantor/Export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

VANTOR_EXPORT void vantor_compiler_barrier(void);
VANTOR_EXPORT void vantor_memory_barrier(void);
// Accesses after this load stay after it.
VANTOR_EXPORT int32_t vantor_atomic_acquire_load(volatile const int32_t* addr);
// Accesses before this load stay before it, through a full fence ahead of the read.
VANTOR_EXPORT int32_t vantor_atomic_release_load(volatile const int32_t* addr);
VANTOR_EXPORT void vantor_atomic_acquire_store(int32_t value, volatile int32_t* addr);
// Writes made before this store are visible to a thread that reads the stored value with an
// acquire load.
VANTOR_EXPORT void vantor_atomic_release_store(int32_t value, volatile int32_t* addr);
// When *addr differs from oldvalue it is left alone and the result is 1.
VANTOR_EXPORT int vantor_atomic_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr);
VANTOR_EXPORT int vantor_atomic_acquire_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr);
VANTOR_EXPORT int vantor_atomic_release_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr);
// This and the operations below return the value from before the change: dec on 1 returns 1 and
// leaves 0.
VANTOR_EXPORT int32_t vantor_atomic_add(int32_t increment, volatile int32_t* addr);
VANTOR_EXPORT int32_t vantor_atomic_inc(volatile int32_t* addr);
VANTOR_EXPORT int32_t vantor_atomic_dec(volatile int32_t* addr);
VANTOR_EXPORT int32_t vantor_atomic_and(int32_t value, volatile int32_t* addr);
VANTOR_EXPORT int32_t vantor_atomic_or(int32_t value, volatile int32_t* addr);

#ifdef __cplusplus
}
#endif
