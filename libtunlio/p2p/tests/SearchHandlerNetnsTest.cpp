// LAN search with real broadcasts, inside a network namespace of the test's own: a veth pair
// stands for the LAN, a fake device listens on one end and the search handler sends out of the
// other. Nothing reaches the host's networks.
#include "DiscoveryTestSupport.h"
#include "TestTime.h"

#include "vantor/SearchHandler.h"

#include <net/if.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>

using namespace vantor;
using namespace discovery_test;

namespace {

using Clock = std::chrono::steady_clock;

bool sh(const char* command) {
    return system(command) == 0;
}

// Everything below runs in the forked child, inside its own network namespace; the result goes
// back as text, "" for success.
std::string searchInNamespace() {
    if (!sh("ip link set lo up") || !sh("ip link add lanA type veth peer name lanB") ||
        !sh("ip addr add 10.213.0.1/24 dev lanA") || !sh("ip addr add 10.213.0.2/24 dev lanB") ||
        !sh("ip link set lanA up") || !sh("ip link set lanB up") || !sh("ip route add default dev lanA") ||
        // Both ends live in this one namespace: each must take packets from a local source.
        !sh("sysctl -qw net.ipv4.conf.lanA.accept_local=1 net.ipv4.conf.lanB.accept_local=1 "
            "net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.lanA.rp_filter=0 "
            "net.ipv4.conf.lanB.rp_filter=0"))
        return "cannot build the namespace's LAN";
    ReceivingInterfaceAddr = htonl(INADDR_ANY);

    // The fake device: port 1500 on the far end of the LAN.
    const int dev = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(dev, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    setsockopt(dev, SOL_SOCKET, SO_BINDTODEVICE, "lanB", 5);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(1500);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(dev, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return "cannot bind the fake device";

    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    env->start();
    SearchHandler::setSearchTarget("255.255.255.255", 1500);
    sp<SearchHandler> handler = new SearchHandler(env);
    // Started before the scheduler thread runs: the handler belongs to that thread afterwards.
    if (handler->startSearch() != 0)
        return "search handler did not start";
    sp<SchedulerThread> thread = new SchedulerThread(env);
    thread->start();

    std::vector<Clock::time_point> times;
    std::ostringstream problems;
    for (;;) {
        pollfd p{dev, POLLIN, 0};
        if (poll(&p, 1, 1000) != 1)
            break; // a second of quiet: the window is over
        uint8_t buf[128];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = recvfrom(dev, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
        times.push_back(Clock::now());
        static const uint8_t zero[32] = {};
        if (n != 36 || buf[0] != 0x07 || buf[1] != 0xA0 || memcmp(buf + 4, zero, 32) != 0)
            problems << "unexpected request of " << n << " bytes; ";
        uint8_t reply[72] = {0x08, 0xA0, 68, 0};
        memcpy(reply + 4, "NETNS-CAM", 9);
        reply[36] = 0x10; // primary port 0x2710 = 10000
        reply[37] = 0x27;
        reply[38] = 0x11;
        reply[39] = 0x27;
        sendto(dev, reply, sizeof(reply), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    if (times.size() != 8)
        problems << times.size() << " requests instead of 8; ";
    // The requests leave a tick apart; the time each is read here may lag by a few milliseconds,
    // more in slower builds.
    const int64_t leastGapMs = SearchHandler::kTickUs / 1000 - velmotest::ScaledMs(10);
    for (size_t i = 1; i < times.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
        if (gap < leastGapMs)
            problems << "requests " << gap << " ms apart; ";
    }
    struct L : LanSearchListener {
        std::string found;
        void onDeviceFound(const char* gid, sp<LanDevice>& d) override {
            found += std::string(gid) + "@" + d->mAddress + ":" + std::to_string(d->mPrimaryPort) + ";";
        }
        void onSearchFinished() override {}
    };
    sp<L> listener = new L;
    handler->popDevices(listener);
    if (listener->found != "NETNS-CAM@10.213.0.2:10000;")
        problems << "found \"" << listener->found << "\"; ";
    thread->stop(true);
    handler->stop();
    env->stop();
    return problems.str();
}

TEST(SearchHandlerNetns, WindowOfBroadcastsFindsTheDevice) {
    const std::string result = resultOfChild([] {
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("SKIP: no network namespace here (") + strerror(errno) + ")";
        return searchInNamespace();
    });
    if (result.rfind("SKIP", 0) == 0)
        GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

} // namespace
