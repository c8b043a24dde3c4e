#include "TunLink.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {
const char* const kNamespace[2] = {"velmo-sctbench-a", "velmo-sctbench-b"};
const char* const kDevice[2] = {"tunsct0", "tunsct1"};

bool enter(int side) {
    std::string path = std::string("/var/run/netns/") + kNamespace[side];
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
}

int openTun(int side) {
    int fd = open("/dev/net/tun", O_RDWR);
    if (fd < 0)
        return -1;
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    strncpy(ifr.ifr_name, kDevice[side], IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool run(const std::string& command) {
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}
} // namespace

TunLink::TunLink(const LossyLink::Options& options) : m_options(options) {
    for (int side = 0; side < 2; ++side) {
        run(std::string("ip netns del ") + kNamespace[side]);
        if (!run(std::string("ip netns add ") + kNamespace[side]))
            return;
        std::thread([&] {
            if (enter(side))
                m_tun[side] = openTun(side);
        }).join();
        if (m_tun[side] < 0)
            return;
        const std::string ns = std::string("ip -n ") + kNamespace[side];
        if (!run(ns + " addr add " + (side ? kAddressB : kAddressA) + "/24 dev " + kDevice[side]) ||
            !run(ns + " link set " + kDevice[side] + " up") || !run(ns + " link set lo up"))
            return;
    }
    m_ok = true;
    m_thread = std::thread(&TunLink::carry, this);
}

TunLink::~TunLink() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int side = 0; side < 2; ++side) {
        if (m_tun[side] >= 0)
            close(m_tun[side]);
        run(std::string("ip netns del ") + kNamespace[side]);
    }
}

void TunLink::runIn(int side, const std::function<void()>& fn) {
    std::thread([&] {
        if (enter(side))
            fn();
    }).join();
}

void TunLink::carry() {
    DelayLine<int> line(m_options);
    std::vector<uint8_t> buffer(65536);
    pollfd fds[2] = {{m_tun[0], POLLIN, 0}, {m_tun[1], POLLIN, 0}};
    while (!m_stop) {
        if (poll(fds, 2, line.waitMs()) > 0) {
            for (int side = 0; side < 2; ++side) {
                ssize_t n = (fds[side].revents & POLLIN) ? read(m_tun[side], buffer.data(), buffer.size()) : 0;
                if (n > 0)
                    line.offer(m_tun[1 - side], buffer.data(), size_t(n));
            }
        }
        line.deliverDue([](int to, const std::vector<uint8_t>& bytes) {
            if (write(to, bytes.data(), bytes.size()) < 0) {
                // A full device queue loses the packet, as a real link would.
            }
        });
    }
}
