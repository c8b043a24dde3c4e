/*
 * Asks statvfs about a path's file system and multiplies its block counts by f_frsize, their unit;
 * on failure neither output is written.
 */
#include "DiskSpace.h"

#include <sys/statvfs.h>

namespace platform {

bool FileSystemSpace(const char* path, uint64_t* totalBytes, uint64_t* availableBytes) {
    struct statvfs info;
    if (!path || ::statvfs(path, &info) != 0)
        return false;
    *totalBytes = uint64_t(info.f_blocks) * info.f_frsize;
    *availableBytes = uint64_t(info.f_bavail) * info.f_frsize;
    return true;
}

} // namespace platform
