#include "HeapPolicy.h"

#include <malloc.h>

namespace platform {

bool KeepHeapCompact() {
    // A threshold set here is never adjusted by the allocator again.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, int(kHeapMapFromBytes)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, int(kHeapMapFromBytes)) == 1;
    const bool arenas = mallopt(M_ARENA_MAX, kHeapArenas) == 1;
    return mapped && trimmed && arenas;
}

} // namespace platform
