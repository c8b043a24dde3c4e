/*
 * Builds two network namespaces with a TUN device in each and carries IP packets between them
 * through one DelayLine on a single thread. The constructor sets up both sides before it starts
 * that thread; when a step fails it returns early with m_ok still false, and the destructor
 * removes whatever had been made. Each packet read is counted for its side before it is offered to
 * the line, so the counters do not depend on its fate there.
 */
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
const char* const kDevice[2] = {"tunsct0", "tunsct1"};

// setns moves only the calling thread, so callers use a short-lived thread and the rest of the
// process stays in its own namespace.
bool enter(const std::string& name) {
    std::string path = std::string("/var/run/netns/") + name;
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
    // Without IFF_NO_PI each read would start with four extra bytes, and countNewData expects the
    // IP header at byte 0.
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
        m_namespace[side] = "velmo-sctbench-" + std::to_string(getpid()) + (side ? "-b" : "-a");
        if (!run("ip netns add " + m_namespace[side])) {
            // An empty name keeps the destructor from deleting a namespace that this object did
            // not create.
            m_namespace[side].clear();
            return;
        }
        std::thread([&] {
            if (enter(m_namespace[side]))
                m_tun[side] = openTun(side);
        }).join();
        if (m_tun[side] < 0)
            return;
        const std::string ns = "ip -n " + m_namespace[side];
        if (!run(ns + " addr add " + (side ? kAddressB : kAddressA) + "/24 dev " + kDevice[side]) ||
            !run(ns + " link set " + kDevice[side] + " up") || !run(ns + " link set lo up"))
            return;
    }
    m_ok = true;
    m_thread = std::thread(&TunLink::carry, this);
}

TunLink::~TunLink() {
    // The carrying thread must end before the descriptors it polls are closed.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int side = 0; side < 2; ++side) {
        if (m_tun[side] >= 0)
            close(m_tun[side]);
        if (!m_namespace[side].empty())
            run("ip netns del " + m_namespace[side]);
    }
}

// Returns only after fn has finished, so fn may capture the caller's locals by reference; fn is
// not run when the namespace cannot be entered.
void TunLink::runIn(int side, const std::function<void()>& fn) {
    std::thread([&] {
        if (enter(m_namespace[side]))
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
                if (n > 0) {
                    m_packets[side]++;
                    countNewData(side, buffer.data(), size_t(n));
                    line.offer(m_tun[1 - side], buffer.data(), size_t(n));
                }
            }
        }
        line.deliverDue([](int to, const std::vector<uint8_t>& bytes) {
            if (write(to, bytes.data(), bytes.size()) < 0) {
                // A full device queue loses the packet, as a real link would.
            }
        });
    }
}

void TunLink::countNewData(int side, const uint8_t* p, size_t size) {
    if (size < 20 || (p[0] >> 4) != 4)
        return;
    const size_t ip = size_t(p[0] & 0x0f) * 4;
    const uint8_t protocol = p[9];
    auto word = [&](size_t at) {
        return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
    };
    uint32_t end = 0;
    int kind = -1;
    if (protocol == 6 && size >= ip + 20) {
        const size_t header = size_t(p[ip + 12] >> 4) * 4;
        if (size <= ip + header)
            return; // no data
        kind = 0;
        // Sequence number plus payload length: 1000 in a 1040-byte packet with two 20-byte headers
        // gives 2000.
        end = word(ip + 4) + uint32_t(size - ip - header);
    } else if (protocol == 17 && size >= ip + 8 + 16 && !(p[ip + 8] & 0x80)) {
        kind = 1;
        end = word(ip + 8) & 0x7fffffffu;
    } else {
        return;
    }
    uint32_t& highest = m_highest[side][kind];
    // Comes this packet's end after the highest one seen (serial number arithmetic)?
    const uint32_t mask = kind == 0 ? 0xffffffffu : 0x7fffffffu;
    // The unsigned difference survives wrap-around: for TCP, from 0xfffffff0 to 0x10 is 0x20 ahead
    // and counts as new. A resend ending at 4000 after 5000 gives 4294966296, beyond half the
    // range, and is not counted.
    const uint32_t ahead = (end - highest) & mask;
    if (!m_seen[side][kind] || (ahead != 0 && ahead < mask / 2)) {
        m_seen[side][kind] = true;
        highest = end;
        m_newData[side]++;
    }
}
