#include "ParentDeath.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

bool EndWithParent(pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return false;
    // The parent may have ended between the fork and the line above: the signal would never come.
    return getppid() == parent;
}

} // namespace platform
