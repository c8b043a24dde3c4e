#pragma once

// Sizes of the file system that holds a path, as the operating system reports them.

#include <cstdint>

namespace platform {

// Total bytes and bytes free to an ordinary user of the file system holding the existing path;
// false when it cannot be measured.
bool FileSystemSpace(const char* path, uint64_t* totalBytes, uint64_t* availableBytes);

} // namespace platform
