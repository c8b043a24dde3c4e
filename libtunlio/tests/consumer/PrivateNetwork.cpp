/*
 * Moves the calling thread into a new network namespace and back, with an open descriptor of the
 * old one serving both as the way back and as the mark of being inside.
 */
#include "PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace consumer {

namespace {

bool loopbackUp() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    ifreq request{};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that adding IFF_UP keeps the others.
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        up = ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    close(s);
    return up;
}

} // namespace

PrivateNetwork::~PrivateNetwork() {
    leave();
}

bool PrivateNetwork::enter() {
    if (mOriginal >= 0)
        return true;
    // A network namespace belongs to a thread, hence thread-self; it must be opened before unshare
    // replaces it.
    mOriginal = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (mOriginal < 0)
        return false;
    if (unshare(CLONE_NEWNET) != 0) {
        close(mOriginal);
        mOriginal = -1;
        return false;
    }
    if (!loopbackUp()) {
        leave();
        return false;
    }
    return true;
}

void PrivateNetwork::leave() {
    if (mOriginal < 0)
        return;
    setns(mOriginal, CLONE_NEWNET);
    close(mOriginal);
    mOriginal = -1;
}

} // namespace consumer
