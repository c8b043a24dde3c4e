// The LAN search sends to a multicast group and to directed broadcasts, so it runs in a network
// namespace of its own (a child process with a user and network namespace) where only loopback exists.
#include "P2pClient.h"
#include "P2pSocket.h"
#include "WireBytes.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <net/if.h>
#include <net/route.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Exit code of the child for "could not run". Other exit codes are the number of failed checks,
// which stays far below 77.
constexpr int kSkipped = 77;

bool loopbackWithMulticast() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    rtentry route{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    dst->sin_family = mask->sin_family = AF_INET;
    dst->sin_addr.s_addr = htonl(0xE0000000);
    mask->sin_addr.s_addr = htonl(0xF0000000);
    char device[] = "lo";
    route.rt_dev = device;
    route.rt_flags = RTF_UP;
    ok = ok && ioctl(s, SIOCADDRT, &route) == 0;
    close(s);
    return ok;
}

// A device that answers every search request twice with its id.
class Responder {
public:
    explicit Responder(std::string id) : m_id(std::move(id)) {
        m_socket = Sock_Create(SOCK_DGRAM);
        int one = 1;
        // Must be set before bind, so that two responders can share the port in one process; each
        // then receives the multicast request.
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Sock_Address("0.0.0.0", 60320);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        Sock_JoinMulticast(m_socket, "239.255.255.255");
        m_thread = std::thread([this] { run(); });
    }
    ~Responder() {
        m_running = false;
        m_thread.join();
        Sock_Close(&m_socket);
    }

private:
    void run() {
        uint8_t request[256];
        while (m_running) {
            sockaddr_in from{};
            const int n = Sock_ReceiveFrom(m_socket, request, sizeof request, &from, 20000);
            if (n < 2 || GetBe16(request) != 0x1000)
                continue;
            // Two bytes of type, the id and a terminating zero: "dev-A" gives 8 bytes.
            std::vector<uint8_t> answer(2 + m_id.size() + 1, 0);
            PutBe16(answer.data(), 0x2000);
            memcpy(answer.data() + 2, m_id.data(), m_id.size());
            for (int i = 0; i < 2; ++i)
                Sock_SendDatagram(m_socket, answer.data(), int(answer.size()), &from);
        }
    }

    std::string m_id;
    int m_socket = 0;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// Counts failures by hand because the checks run in a forked child, whose gtest results would not
// reach the parent. Responder threads do not touch it.
int failures = 0;
void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int searchInNamespace() {
    // A new user namespace can only be entered by a single-threaded process, so this comes before
    // any Responder starts its thread. It also grants the rights needed to configure loopback in
    // the new network namespace.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 || !loopbackWithMulticast())
        return kSkipped;
    Sock_SetLocalAddressOverride("127.0.1.1");
    // Filled with 'z' so that an empty string afterwards proves the search wrote the terminator
    // itself.
    std::vector<char> text(1024, 'z');
    check(P2P_SearchLan(text.data(), unsigned(text.size())) == 0 && text[0] == '\0', "no answer gives 0");
    {
        Responder a("dev-A"), b("dev-B");
        const int found = P2P_SearchLan(text.data(), unsigned(text.size()));
        const std::string list = text.data();
        check(found == 2, "two devices, each answering twice, are listed once each");
        check(list.find("uuid=dev-A,ip=127.0.0.1\n") != std::string::npos, "dev-A listed");
        check(list.find("uuid=dev-B,ip=127.0.0.1\n") != std::string::npos, "dev-B listed");
        // Room for one line only: the search ends when the next does not fit; the first stays.
        std::vector<char> small(40, 'z');
        // Each line has 24 characters, so 40 bytes hold one line and its terminator but not two.
        check(P2P_SearchLan(small.data(), unsigned(small.size())) == 1, "one line fits");
        // Either device may answer first, so only the common start of the line is compared.
        check(std::string(small.data()).find("uuid=dev-") == 0, "the line that fitted stays");
    }
    {
        // Control characters of an id are left out of the list, so it cannot add lines of its own.
        Responder forged("dev-\x1b[2J\nuuid=x,ip=6.6.6.6\x01"
                         "C");
        check(P2P_SearchLan(text.data(), unsigned(text.size())) == 1, "one device");
        // The escape, newline and 0x01 characters are gone while the printable "[2J" stays, so the
        // forged address remains part of one id.
        check(std::string(text.data()) == "uuid=dev-[2Juuid=x,ip=6.6.6.6C,ip=127.0.0.1\n", "printable id only");
    }
    {
        Responder longId(std::string(1500, 'L'));
        // Even cut to 1400 characters, the id makes a line longer than the 1024 bytes given.
        check(P2P_SearchLan(text.data(), unsigned(text.size())) == 0 && text[0] == '\0', "a line too long stops");
        std::vector<char> big(2000, 'z');
        check(P2P_SearchLan(big.data(), unsigned(big.size())) == 1, "a long id in a large text");
        const std::string line = big.data();
        // Two of the 1402 bytes are the type, which leaves 1400 of the 1500 id characters.
        check(line == "uuid=" + std::string(1400, 'L') + ",ip=127.0.0.1\n", "only 1402 bytes of an answer are read");
    }
    return failures;
}

} // namespace

TEST(LanSearch, FindsDevicesMergesDuplicatesAndBoundsTheList) {
    // The child starts with only the forking thread, as the namespace change needs, and the test
    // process keeps its own network. The child leaves with _exit so that it does not run the
    // parent's exit handlers or go on with other tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(searchInNamespace());
    int status = 0;
    waitpid(child, &status, 0);
    // Fails if the child was ended by a signal, in which case it has no exit code to judge.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkipped)
        GTEST_SKIP() << "no network namespace could be made";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "see the failed checks above";
}
