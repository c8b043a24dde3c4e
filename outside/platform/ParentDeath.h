#pragma once

#include <sys/types.h>

namespace platform {

// For a child between fork and exec: the child receives SIGTERM when its parent ends, whether by
// its own exit, a signal or a crash, so that no child outlives the process that started it.
// parent is the starting process's id, taken before the fork. False when the parent has already
// gone; the child should then end at once. The signal follows the thread that forked, so fork from
// a thread that lives as long as the process (the main thread).
bool EndWithParent(pid_t parent);

} // namespace platform
