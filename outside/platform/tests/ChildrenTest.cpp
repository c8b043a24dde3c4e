// A child that ends with its parent, and the owner of a loopback listener.
#include "ParentDeath.h"
#include "SocketOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits (at most about 10 s) for the child pid to end; its wait status, or -1.
int Reap(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// How the middle process of test -> middle -> grandchild ends.
enum class MiddleEnd { Exit, Terminated, Crash };

// Starts a middle process that starts a long-sleeping grandchild (ending with its parent) and then
// ends as told; the grandchild's wait status, once this process (a subreaper) has reaped it.
int GrandchildStatus(MiddleEnd end) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t middle = fork();
    if (middle == 0) {
        close(pipeFds[0]);
        const pid_t self = getpid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (!platform::EndWithParent(self))
                _exit(3);
            execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(4);
        }
        if (write(pipeFds[1], &grandchild, sizeof grandchild) != sizeof grandchild)
            _exit(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the grandchild has exec'd
        switch (end) {
        case MiddleEnd::Exit:
            _exit(0);
        case MiddleEnd::Terminated:
            raise(SIGTERM);
            break;
        case MiddleEnd::Crash:
            signal(SIGSEGV, SIG_DFL);
            raise(SIGSEGV);
            break;
        }
        _exit(6);
    }
    close(pipeFds[1]);
    pid_t grandchild = -1;
    const bool told = read(pipeFds[0], &grandchild, sizeof grandchild) == sizeof grandchild;
    close(pipeFds[0]);
    Reap(middle);
    if (!told)
        return -1;
    return Reap(grandchild);
}

} // namespace

// The child ends by the signal when its parent exits, is terminated or crashes.
TEST(ChildrenTest, ChildEndsWithItsParent) {
    // Orphans come to this process, so that it can see how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const MiddleEnd end : {MiddleEnd::Exit, MiddleEnd::Terminated, MiddleEnd::Crash}) {
        const int status = GrandchildStatus(end);
        ASSERT_NE(status, -1) << int(end);
        EXPECT_TRUE(WIFSIGNALED(status)) << int(end);
        EXPECT_EQ(WTERMSIG(status), SIGTERM) << int(end);
    }
}

// A parent that is not the process's parent any more (it has ended before the call) is told.
TEST(ChildrenTest, ParentAlreadyGoneIsTold) {
    EXPECT_FALSE(platform::EndWithParent(getpid()));
    EXPECT_TRUE(platform::EndWithParent(getppid()));
    prctl(PR_SET_PDEATHSIG, 0); // this test process is not to end with ctest
}

// The listener's own process holds it; another process and another port do not.
TEST(ChildrenTest, ListenerOwner) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);
    EXPECT_FALSE(platform::ListensOnLoopback(getpid(), port)) << "bound, not yet listening";
    ASSERT_EQ(listen(listener, 4), 0);

    EXPECT_TRUE(platform::ListensOnLoopback(getpid(), port));
    EXPECT_FALSE(platform::ListensOnLoopback(getppid(), port));
    EXPECT_FALSE(platform::ListensOnLoopback(getpid(), uint16_t(port + 1)));
    EXPECT_FALSE(platform::ListensOnLoopback(0, port));
    EXPECT_FALSE(platform::ListensOnLoopback(getpid(), 0));
    close(listener);
    EXPECT_FALSE(platform::ListensOnLoopback(getpid(), port));
}

// The user at the other end of an established loopback connection: this process's own, read for
// either end; none once that end has closed, nor for ports that are not connected.
TEST(ChildrenTest, LoopbackPeerUser) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);

    const int peer = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    sockaddr_in peerAddress{};
    length = sizeof peerAddress;
    ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&peerAddress), &length), 0);
    const uint16_t peerPort = ntohs(peerAddress.sin_port);

    EXPECT_EQ(platform::LoopbackPeerUser(peerPort, port), long(getuid()));
    EXPECT_EQ(platform::LoopbackPeerUser(port, peerPort), long(getuid())); // the accepted end
    EXPECT_EQ(platform::LoopbackPeerUser(uint16_t(peerPort + 1), port), -1);
    EXPECT_EQ(platform::LoopbackPeerUser(0, port), -1);
    close(peer);
    EXPECT_EQ(platform::LoopbackPeerUser(peerPort, port), -1) << "closed";
    close(accepted);
    close(listener);
}
