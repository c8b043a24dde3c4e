/*
 * Reads and raises the soft limit with getrlimit and setrlimit, and counts open descriptors by
 * listing /proc/self/fd; nothing is kept between calls.
 */
#include "DescriptorLimit.h"

#include <dirent.h>
#include <sys/resource.h>

namespace platform {

long DescriptorLimit::RaiseToHard() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If the raise is refused, limit keeps its old values and the unchanged soft limit is
        // returned.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

long DescriptorLimit::Soft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long>(limit.rlim_cur);
}

long DescriptorLimit::Open() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return -1;
    long count = 0;
    // Skips "." and ".."; with descriptors 0, 1, 2 and the folder's own 3, count reaches 4 and the
    // result is 3.
    while (const dirent* entry = readdir(folder))
        count += entry->d_name[0] != '.';
    closedir(folder);
    return count - 1; // the folder's own descriptor
}

} // namespace platform
