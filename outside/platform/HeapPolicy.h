#pragma once

// How the C library's allocator holds memory in a process that runs for weeks with many short-lived
// threads handing buffers to one another (each broken link makes a new reader and a new decoder).
// Left to itself the allocator maps blocks above a threshold one by one, but raises the threshold to
// the size of every mapped block freed (up to 32 MiB): after a link's stream buffers went, blocks of
// frame and decoder sizes are carved from per-thread arenas instead, each of up to eight arenas per
// core keeps what was freed in it (up to twice the threshold at its top, which trimming never
// reaches), and the resident memory climbs with every broken link while the memory in use does not.

#include <cstddef>

namespace platform {

// Blocks of at least this many bytes are mapped one by one and given back whole when freed: decoded
// pictures of standard definition and up (600 KiB and more), a corrupted link's oversized messages.
// Smaller blocks that come and go with every key frame (the decoder's copy of a unit, some 100 to
// 300 KiB) stay in the arena: mapped, each would fault its pages in anew, which cost the live grid
// more than all its painting.
constexpr size_t kHeapMapFromBytes = 512 * 1024;
// The arenas that serve the process's threads.
constexpr int kHeapArenas = 4;

// Fixes the mapping threshold at kHeapMapFromBytes (it no longer follows freed blocks), has an arena
// give back free memory above that much at its top, and lets at most kHeapArenas arenas serve the
// threads. Called before the process starts its threads. False when the C library refused a setting
// (a sanitizer's allocator does).
bool KeepHeapCompact();

} // namespace platform
