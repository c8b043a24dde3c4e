#pragma once

namespace platform {

// The process's limit of open descriptors (files, sockets, pipes) and how many it holds.
class DescriptorLimit {
public:
    // Raises the soft limit to the hard one (a session's soft limit is often far below it); the soft
    // limit afterwards, -1 when there is none.
    static long RaiseToHard();
    // The soft limit now; -1 when there is none.
    static long Soft();
    // The descriptors the process holds now (-1 when they cannot be counted).
    static long Open();
};

} // namespace platform
