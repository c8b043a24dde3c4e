// Shared pieces of the discovery tests: a running scheduler, a way to run code on its thread, a
// scriptable network environment and loopback UDP and TCP peers that stand in for the servers.
#pragma once

#include "OnScheduler.h"

#include "vantor/MyUsageEnvironment.h"
#include "vantor/SchedulerThread.h"
#include "vantor/TunlComponents.h"

#include "GroupsockHelper.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace discovery_test {

using Bytes = std::vector<uint8_t>;

inline sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline uint16_t boundPort(int sock) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A UDP socket on 127.0.0.1 with a free port.
struct UdpPeer {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;
    UdpPeer() {
        sockaddr_in a = loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        port = boundPort(fd);
    }
    ~UdpPeer() { close(fd); }
    // One datagram within ms, with its sender; empty when none came.
    Bytes receive(int ms, sockaddr_in* from = nullptr) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return {};
        uint8_t buf[4096];
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        const ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0)
            return {};
        if (from != nullptr)
            *from = a;
        return Bytes(buf, buf + n);
    }
    void sendTo(const sockaddr_in& to, const Bytes& data) {
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
};

// A TCP listener on 127.0.0.1 with a free port and the one peer it accepted last.
struct TcpServer {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int peer = -1;
    uint16_t port = 0;
    TcpServer() {
        sockaddr_in a = loopback(0);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(listener, 4);
        port = boundPort(listener);
    }
    ~TcpServer() {
        if (peer >= 0)
            close(peer);
        close(listener);
    }
    // Stops listening but keeps the port, so that connects to it are refused.
    void refuse() {
        close(listener);
        listener = socket(AF_INET, SOCK_STREAM, 0);
    }
    bool accept(int ms = 5000) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return false;
        if (peer >= 0)
            close(peer);
        peer = ::accept(listener, nullptr, nullptr);
        return peer >= 0;
    }
    // Exactly n bytes within ms each, appended to out; false when they do not come.
    bool read(Bytes& out, size_t n, int ms = 5000) {
        while (n > 0) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, ms) != 1)
                return false;
            uint8_t buf[512];
            const ssize_t r = recv(peer, buf, n < sizeof(buf) ? n : sizeof(buf), 0);
            if (r <= 0)
                return false;
            out.insert(out.end(), buf, buf + r);
            n -= size_t(r);
        }
        return true;
    }
    void send(const Bytes& b) { ::send(peer, b.data(), b.size(), MSG_NOSIGNAL); }
};

// The number of threads of this process.
inline int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Runs fn in a child process (for network namespaces of its own) and gives back the text it
// returned; "child failed" when it did not exit cleanly. The child is forked once the threads of
// earlier tests have ended (a thread that is stopped may take a moment to go): a child forked
// beside other threads inherits their locks in whatever state they were.
inline std::string resultOfChild(const std::function<std::string()>& fn) {
    for (int i = 0; i < 500 && threadCount() > 1; ++i)
        usleep(10000);
    int fds[2];
    if (pipe(fds) != 0)
        return "child failed: no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "child failed: no fork";
    if (child == 0) {
        close(fds[0]);
        const std::string result = fn();
        if (write(fds[1], result.data(), result.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        result.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + result;
    return result;
}

class FakeNetEnvironment : public vantor::INetEnvironment {
public:
    std::atomic<int> type{1};
    // Set before the double is handed out.
    std::string localIP;
    std::string extIP;
    void start() override {}
    int getNetworkType() override { return type; }
    void setNetworkType(int t, bool) override { type = t; }
    void setLocalIP(const char*) override {}
    bool getLocalIP(char* buffer, size_t length) override {
        snprintf(buffer, length, "%s", localIP.c_str());
        return !localIP.empty();
    }
    void getExtIP(char* buffer, size_t length) override { snprintf(buffer, length, "%s", extIP.c_str()); }
};

// Collects completions from the scheduler thread.
template <typename T> class Collector {
public:
    void add(const T& v) {
        std::lock_guard<std::mutex> l(mMutex);
        mItems.push_back(v);
        mCond.notify_all();
    }
    // Waits until at least n items arrived (bounded); returns a copy of all.
    std::vector<T> waitFor(size_t n) {
        std::unique_lock<std::mutex> l(mMutex);
        mCond.wait_for(l, std::chrono::seconds(10), [&] { return mItems.size() >= n; });
        return mItems;
    }
    std::vector<T> items() {
        std::lock_guard<std::mutex> l(mMutex);
        return mItems;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    std::vector<T> mItems;
};

class SchedulerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK); }
    void SetUp() override {
        env = vantor::MyUsageEnvironment::Create();
        ASSERT_EQ(env->start(), 0);
        thread = new vantor::SchedulerThread(env);
        ASSERT_TRUE(thread->start());
    }
    void TearDown() override {
        thread->stop(true);
        env->stop();
    }
    // Runs fn on the scheduler thread and waits for it.
    void onScheduler(std::function<void()> fn) { ASSERT_TRUE(vantor_test::runOnScheduler(*env, std::move(fn))); }
    // Lets everything already posted to the scheduler run.
    void drain() {
        onScheduler([] {});
    }

    vantor::sp<vantor::MyUsageEnvironment> env;
    vantor::sp<vantor::SchedulerThread> thread;
};

// Little-endian field of n bytes.
inline void putLE(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A reply of the relay server: status, mode, gid, address, filler and port.
inline Bytes relayReply(uint32_t status, uint32_t mode, const std::string& gid, const std::string& address,
                        uint16_t port) {
    Bytes r;
    putLE(r, 0xA021, 2);
    putLE(r, 78, 2);
    putLE(r, status, 4);
    putLE(r, mode, 4);
    Bytes text(32, 0);
    memcpy(text.data(), gid.data(), std::min<size_t>(gid.size(), 32));
    r.insert(r.end(), text.begin(), text.end());
    Bytes addr(16, 0);
    memcpy(addr.data(), address.data(), std::min<size_t>(address.size(), 16));
    r.insert(r.end(), addr.begin(), addr.end());
    r.resize(r.size() + 20, 0xEE);
    putLE(r, port, 2);
    return r;
}

} // namespace discovery_test
