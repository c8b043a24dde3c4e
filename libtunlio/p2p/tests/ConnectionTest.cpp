#include "vantor/Connection0.h"
#include "vantor/Connection0Handler.h"
#include "vantor/Connection1.h"
#include "vantor/SchedulerThread.h"
#include "vantor/Sct.h"
#include "vantor/SctCarrier.h"
#include "vantor/SctConnection.h"
#include "vantor/TunlDevice.h"

#include "OnScheduler.h"

#include "GroupsockHelper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace vantor;

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

uint16_t boundPort(int sock) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A TCP listener on 127.0.0.1 with a free port.
struct Listener {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    explicit Listener(int backlog = 8) {
        sockaddr_in a = loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(fd, backlog);
        port = boundPort(fd);
    }
    ~Listener() { close(fd); }
};

// A loopback port that is bound but not listening, so connects to it are refused; holding the port
// keeps it from being handed out as a source port meanwhile.
struct ClosedPort {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    ClosedPort() {
        sockaddr_in a = loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        port = boundPort(fd);
    }
    ~ClosedPort() { close(fd); }
};

bool fdOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

template <typename Pred> bool eventually(Pred pred) {
    for (int i = 0; i < 2000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class ConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        signal(SIGPIPE, SIG_DFL); // a broken pipe must not reach the process
        ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK);
        startup();
    }
    void SetUp() override {
        env = MyUsageEnvironment::Create();
        env->start();
    }
    void TearDown() override {
        if (thread != nullptr)
            thread->stop(true);
        env->stop();
    }
    sp<MyUsageEnvironment> env;
    sp<SchedulerThread> thread;
};

TEST_F(ConnectionTest, TcpOpensReadsWritesAndSurvivesAClosedPeer) {
    Listener l;
    sp<Connection> c = new Connection0(env, "127.0.0.1", l.port, 7);
    const int r = c->openConnection(0);
    ASSERT_GE(r, 0);
    EXPECT_EQ(c->waitConnected(5000), 0);
    EXPECT_EQ(c->openConnection(0), 1) << "no second socket";
    const int peer = accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(c->getLocalPort(), [&] {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        getpeername(peer, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }());

    char buf[16];
    EXPECT_EQ(c->readData(buf, sizeof(buf), 0), 0) << "nothing waiting";
    EXPECT_EQ(c->writeData("hello", 5, 0), 5);
    EXPECT_EQ(recv(peer, buf, sizeof(buf), 0), 5);
    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    EXPECT_EQ(c->waitData(5000), 1);
    EXPECT_EQ(c->readData(buf, sizeof(buf), 0), 3);
    EXPECT_EQ(c->writeData("127.0.0.1", 9, "x", 1, 0), -1) << "TCP has no addressed writes";
    EXPECT_EQ(c->writeData(nullptr, 1, 0), -1);

    close(peer);
    ASSERT_EQ(c->waitData(5000), 1);
    EXPECT_EQ(c->readData(buf, sizeof(buf), 0), -1) << "peer closed";
    int failed = 0;
    for (int i = 0; i < 50 && failed == 0; ++i)
        failed = c->writeData("more", 4, 0) < 0;
    EXPECT_EQ(failed, 1) << "writes to a closed peer fail without a signal";

    c->disconnect();
    EXPECT_EQ(c->fInputSocketNum(), -1);
    EXPECT_EQ(c->readData(buf, sizeof(buf), 0), -1);
    EXPECT_EQ(c->waitConnected(0), -1);
}

TEST_F(ConnectionTest, TcpRefusedAndHostNames) {
    ClosedPort closed;
    sp<Connection> refused = new Connection0(env, "127.0.0.1", closed.port, 8);
    const int r = refused->openConnection(0);
    if (r == 0)
        EXPECT_EQ(refused->waitConnected(5000), -1);
    else
        EXPECT_EQ(r, -1);

    sp<Connection> named = new Connection0(env, "relay.example", 80, 9);
    EXPECT_EQ(named->openConnection(0), -1);
    EXPECT_EQ(named->fInputSocketNum(), -1);
}

TEST_F(ConnectionTest, TcpConnectStillRunningReportsInProgress) {
    // A listener whose queue is full drops further connection requests, so they stay in progress.
    Listener l(0);
    std::vector<int> fillers;
    sp<Connection> c;
    for (int i = 0; i < 8; ++i) {
        c = new Connection0(env, "127.0.0.1", l.port, 10);
        if (c->openConnection(0) == 0 && c->waitConnected(0) == -10036)
            break;
        fillers.push_back(c->fInputSocketNum());
        c = nullptr;
    }
    if (c == nullptr)
        GTEST_SKIP() << "the system completed every connect at once";
    EXPECT_EQ(c->waitConnected(0), -10036);
}

TEST_F(ConnectionTest, UdpDatagramsBothWaysAndAddressedWrites) {
    sp<Connection1> a = new Connection1(env, 1);
    ASSERT_EQ(a->openConnection(0), 0);
    EXPECT_EQ(a->openConnection(0), 1);
    const uint16_t aPort = a->getLocalPort();
    ASSERT_NE(aPort, 0);
    EXPECT_EQ(aPort, boundPort(a->fInputSocketNum()));

    sp<Connection> b = new Connection1(env, "127.0.0.1", aPort, 2);
    ASSERT_EQ(b->openConnection(0), 0);
    EXPECT_EQ(b->writeData("ping", 4, 0), 4);
    char buf[16];
    sockaddr_in from{};
    ASSERT_EQ(a->waitData(5000), 1);
    EXPECT_EQ(a->readData(buf, sizeof(buf), from, 0), 4);
    EXPECT_EQ(ntohs(from.sin_port), b->getLocalPort());

    EXPECT_EQ(a->writeData("127.0.0.1", b->getLocalPort(), "pong", 4, 0), 4);
    ASSERT_EQ(b->waitData(5000), 1);
    EXPECT_EQ(b->readData(buf, sizeof(buf), 0), 4);

    EXPECT_EQ(a->writeData("relay.example", 9, "x", 1, 0), -1);
    EXPECT_EQ(a->writeData("127.0.0.1", 0, "x", 1, 0), -1);
    EXPECT_EQ(a->writeData("127.0.0.1", 9, nullptr, 1, 0), -1);
    EXPECT_EQ(a->writeData("x", 1, 0), -1) << "no default peer";
    EXPECT_EQ(a->waitConnected(0), 0);

    sp<Connection1> named = new Connection1(env, "relay.example", 9, 3);
    EXPECT_EQ(named->openConnection(0), 0) << "socket stays open";
    EXPECT_EQ(named->writeData("x", 1, 0), -1) << "unresolved peer";

    a->disconnect();
    EXPECT_EQ(a->getLocalPort(), 0);
    EXPECT_EQ(a->readData(buf, sizeof(buf), 0), -1);
}

// Counts the calls of a socket handler.
void countCall(void* calls, int) {
    ++*static_cast<std::atomic<int>*>(calls);
}

// A connection closed on another thread while the loop runs leaves the scheduler's socket table to
// the scheduler thread: the socket stays open until that thread has forgotten it, so its number
// cannot come back to a new socket while the scheduler still watches it.
TEST_F(ConnectionTest, SocketsClosedOffTheSchedulerThreadAreForgottenThereFirst) {
    thread = new SchedulerThread(env);
    ASSERT_TRUE(thread->start());
    std::atomic<int> calls{0};
    sp<Connection1> watched = new Connection1(env, 15);
    ASSERT_EQ(watched->openConnection(0), 0);
    const int sock = watched->fInputSocketNum();
    std::promise<void> registered;
    struct Job {
        MyUsageEnvironment* env;
        int sock;
        std::atomic<int>* calls;
        std::promise<void>* registered;
        std::shared_future<void> release;
    } job{env.get(), sock, &calls, &registered, {}};
    std::promise<void> release;
    job.release = release.get_future().share();
    // The scheduler thread watches the socket, then stays busy until the test lets it go.
    ASSERT_NE(env->triggerTask_l(
                  [](void* d) {
                      auto* j = static_cast<Job*>(d);
                      j->env->taskScheduler().setBackgroundHandling(j->sock, SOCKET_READABLE, countCall, j->calls);
                      j->registered->set_value();
                      j->release.wait();
                  },
                  &job),
              nullptr);
    registered.get_future().wait();
    watched->disconnect();
    EXPECT_EQ(watched->fInputSocketNum(), -1);
    EXPECT_TRUE(fdOpen(sock)) << "closed before the scheduler thread forgot it";
    release.set_value();
    ASSERT_TRUE(vantor_test::runOnScheduler(*env, [] {})); // the busy task has ended
    ASSERT_TRUE(eventually([&] { return !fdOpen(sock); }));

    // A new socket that gets the number is not taken for the old one.
    const int reused = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    bind(reused, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    a.sin_port = htons(boundPort(reused));
    sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.load(), 0) << (reused == sock ? "the old handler ran for the new socket" : "");
    close(sender);
    close(reused);
}

TEST_F(ConnectionTest, UdpBindsTheAskedPort) {
    uint16_t port;
    {
        sp<Connection1> probe = new Connection1(env, 1);
        probe->openConnection(0);
        port = probe->getLocalPort();
    }
    sp<Connection1> c = new Connection1(env, 1);
    ASSERT_EQ(c->openConnection(port), 0);
    EXPECT_EQ(c->getLocalPort(), port);
}

// An SCT peer listening on its own UDP socket.
struct SctPeer {
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    int listener = SCTOpen();
    uint16_t port;
    SctPeer() {
        sockaddr_in a = loopback(0);
        bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        port = boundPort(udp);
        SCTBind(listener, udp);
        SCTListen(listener, 4);
    }
    // The socket's number must not come back to a later test while SCT still uses it.
    ~SctPeer() {
        SCTClose(&listener);
        sct_close_udp_when_unused(udp);
    }
};

TEST_F(ConnectionTest, ReliableUdpConnectsAndCarriesDataThroughTheCommonInterface) {
    thread = new SchedulerThread(env);
    ASSERT_TRUE(thread->start());
    SctPeer peer;
    sp<SctConnection> sct = new SctConnection(env, "127.0.0.1", peer.port, 11);
    sp<Connection> c = sct;
    ASSERT_EQ(c->openConnection(0), 0);
    EXPECT_EQ(c->openConnection(0), 1);
    int r = c->waitConnected(1);
    EXPECT_TRUE(r == 0 || r == -10035) << r;
    sockaddr_in from{};
    int len = sizeof(from);
    int accepted = SCTAcceptTimeOut(peer.listener, &from, &len, 10000);
    ASSERT_GT(accepted, 0);
    EXPECT_EQ(c->waitConnected(10000), 0);
    EXPECT_EQ(c->waitData(0), 2);
    EXPECT_NE(c->getLocalPort(), 0);

    EXPECT_EQ(c->writeData("frame", 5, 5000), 5);
    char buf[16];
    EXPECT_EQ(SCTRecvTimeOut(accepted, buf, sizeof(buf), 5000), 5);
    EXPECT_EQ(SCTSendTimeOut(accepted, "reply", 5, 5000), 5);
    EXPECT_EQ(c->readData(buf, sizeof(buf), 5000), 5);
    EXPECT_EQ(c->readData(buf, sizeof(buf), 1), 0) << "nothing within the time-out";
    EXPECT_EQ(c->readData(buf, sizeof(buf), from, 0), -2);
    EXPECT_EQ(c->writeData("127.0.0.1", 1, "x", 1, 0), -2);
    int maxPacket = 0;
    EXPECT_EQ(c->getOption(3, maxPacket), 0);
    EXPECT_EQ(maxPacket, 1400);
    // A send window that fills SCT's rate ceiling over a long round trip: 1000 packets.
    int sendBuffer = 0;
    EXPECT_EQ(c->getOption(1, sendBuffer), 0);
    EXPECT_EQ(sendBuffer, 1000 * 1342);

    const int carrierSocket = c->fInputSocketNum();
    ASSERT_GE(carrierSocket, 0);
    c->disconnect();
    EXPECT_EQ(sct->sctHandle(), -1);
    EXPECT_EQ(c->waitData(0), -1);
    // The carrier closes once its grace period has passed on the scheduler thread.
    EXPECT_TRUE(eventually([&] { return !fdOpen(carrierSocket); }));
    SCTClose(&accepted);
}

// A reliable-UDP connection to an SCT peer whose accepted end reads nothing until told: what the
// connection sends stays queued in the SCT layer.
struct StalledSctWay {
    SctPeer peer;
    int accepted = -1;
    size_t queued = 0;

    // Connects c and fills the way until the peer holds the sender back.
    void fill(const sp<SctConnection>& c) {
        ASSERT_EQ(c->openConnection(0), 0);
        sockaddr_in from{};
        int len = sizeof(from);
        accepted = SCTAcceptTimeOut(peer.listener, &from, &len, 10000);
        ASSERT_GT(accepted, 0);
        ASSERT_EQ(c->waitConnected(10000), 0);
        static char chunk[16384];
        while (queued < (64u << 20)) {
            const int n = c->writeData(chunk, sizeof(chunk), 200);
            if (n <= 0)
                break;
            queued += size_t(n);
        }
        ASSERT_GT(queued, 0u);
    }
    // The peer takes everything; true when all of it arrived.
    bool drain() {
        size_t received = 0;
        char buffer[65536];
        for (int r; received < queued && (r = SCTRecvTimeOut(accepted, buffer, sizeof(buffer), 10000)) > 0;)
            received += size_t(r);
        return received == queued;
    }
    ~StalledSctWay() {
        if (accepted > 0)
            SCTClose(&accepted);
    }
};

// A closed reliable-UDP connection whose peer has not yet taken what was sent keeps its carrier past
// the grace period for as long as the SCT layer holds the socket: were the descriptor closed, the
// system could hand its number to a new socket and SCT would send and read on that one.
TEST_F(ConnectionTest, ReliableUdpCarrierStaysOpenWhileTheLayerStillHoldsTheSocket) {
    thread = new SchedulerThread(env);
    ASSERT_TRUE(thread->start());
    StalledSctWay way;
    sp<SctConnection> c = new SctConnection(env, "127.0.0.1", way.peer.port, 13);
    way.fill(c);
    const int handle = c->sctHandle();
    const int carrierSocket = c->fInputSocketNum();
    c->disconnect();

    // Well past the grace period the layer still drains the socket, and the carrier is still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    int state = 0;
    ASSERT_EQ(SCTGetOption(handle, 4, &state), 1) << "the closing socket was let go early";
    EXPECT_TRUE(fdOpen(carrierSocket));

    // Once the peer takes everything the socket is shut down, and then the carrier closes.
    EXPECT_TRUE(way.drain());
    EXPECT_TRUE(eventually([&] { return !fdOpen(carrierSocket); }));
}

// A stored way's carrier that the device record lets go of last, after the connection over it
// closed, is handed to the SCT layer all the same, whichever way the record lets go of it.
TEST_F(ConnectionTest, CarrierLetGoByTheDeviceRecordStaysOpenWhileTheLayerStillHoldsTheSocket) {
    thread = new SchedulerThread(env);
    ASSERT_TRUE(thread->start());
    const struct {
        const char* how;
        void (*release)(TunlDevice& device);
    } releases[] = {
        {"clearPreConnection", [](TunlDevice& d) { d.clearPreConnection(); }},
        {"a TCP result", [](TunlDevice& d) { d.setTCPPreConnectRs(kModeTcpPreconnect, "127.0.0.1", 9); }},
        {"another UDP result", [](TunlDevice& d) { d.setUDPPreConnectRs(nullptr, kModePunch2, "127.0.0.1", 9); }},
    };
    for (const auto& r : releases) {
        SCOPED_TRACE(r.how);
        StalledSctWay way;
        sp<Connection1> carrier = new Connection1(env, 14);
        ASSERT_EQ(carrier->openConnection(0), 0);
        const int carrierSocket = carrier->fInputSocketNum();
        sp<TunlDevice> device = TunlDevice::Create("CARRIED");
        device->setUDPPreConnectRs(carrier, kModePunch1, "127.0.0.1", way.peer.port);
        sp<SctConnection> c = new SctConnection(env, carrier, "127.0.0.1", way.peer.port, 14);
        carrier.clear();
        way.fill(c);
        c->disconnect();
        c.clear();
        // Past the grace period only the record holds the carrier.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        r.release(*device);
        EXPECT_TRUE(fdOpen(carrierSocket)) << "closed while the layer still sends on it";
        EXPECT_TRUE(way.drain());
        EXPECT_TRUE(eventually([&] { return !fdOpen(carrierSocket); }));
    }
}

TEST_F(ConnectionTest, ReliableUdpTowardsAHostNameFailsAndClosesTheCarrier) {
    sp<Connection1> carrier = new Connection1(env, 12);
    sp<SctConnection> c = new SctConnection(env, carrier, "relay.example", 9000, 12);
    EXPECT_EQ(c->openConnection(0), -1);
    EXPECT_EQ(c->sctHandle(), -1);
    EXPECT_EQ(carrier->fInputSocketNum(), -1);
}

// Connect-task results, delivered on the scheduler thread.
struct Outcome {
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    int result = 0;
    bool haveConnection = false;
    void set(int r, bool conn) {
        std::lock_guard<std::mutex> g(m);
        ++calls;
        result = r;
        haveConnection = conn;
        cv.notify_all();
    }
    bool wait(int n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return calls >= n; });
    }
};

class ConnectTaskTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        thread = new SchedulerThread(env);
        ASSERT_TRUE(thread->start());
        handler = new Connection0Handler(env, 21);
    }
    void TearDown() override {
        onScheduler([this] { handler->closeConnection(); });
        handler = nullptr;
        ConnectionTest::TearDown();
    }
    void onScheduler(std::function<void()> fn) { ASSERT_TRUE(vantor_test::runOnScheduler(*env, std::move(fn))); }
    sp<Connection0Task> newTask() {
        return new Connection0Task(
            nullptr, [this](int r, sp<Connection0Task>& t) { outcome.set(r, t->getConnection0() != nullptr); });
    }
    sp<Connection0Handler> handler;
    Outcome outcome;
};

TEST_F(ConnectTaskTest, AcceptedConnectReportsZeroWithTheConnection) {
    Listener l;
    int first = -1, second = -1;
    onScheduler([&] {
        first = handler->openConnection(newTask(), "127.0.0.1", l.port);
        second = handler->openConnection(newTask(), "127.0.0.1", l.port + 1);
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ASSERT_TRUE(outcome.wait(1));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.haveConnection);
}

TEST_F(ConnectTaskTest, RefusedAndUnresolvableConnects) {
    ClosedPort closed;
    onScheduler([&] { handler->openConnection(newTask(), "127.0.0.1", closed.port); });
    ASSERT_TRUE(outcome.wait(1));
    EXPECT_TRUE(outcome.result == 10061 || outcome.result == -1) << outcome.result;
    onScheduler([&] {
        handler->closeConnection();
        handler->openConnection(newTask(), "relay.example", 80);
    });
    ASSERT_TRUE(outcome.wait(2));
    EXPECT_EQ(outcome.result, -1);
}

TEST_F(ConnectTaskTest, ClosedBeforeStartOrBeforeDeliveryNeverCallsBack) {
    Listener l;
    onScheduler([&] {
        handler->openConnection(newTask(), "127.0.0.1", l.port);
        handler->closeConnection();
    });
    // Delivered immediately as a posted event, then stopped before that event runs.
    onScheduler([&] {
        sp<Connection0Task> task = newTask();
        task->setResult(0, nullptr);
        task->postTaskDone(env);
        task->stop();
    });
    onScheduler([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    onScheduler([] {});
    std::lock_guard<std::mutex> g(outcome.m);
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(ConnectTaskTest, HangingConnectEndsWithItsOwnTimeOut) {
    Listener l(0);
    std::vector<sp<Connection>> fillers;
    bool hanging = false;
    for (int i = 0; i < 8 && !hanging; ++i) {
        sp<Connection> c = new Connection0(env, "127.0.0.1", l.port, 1);
        hanging = c->openConnection(0) == 0 && c->waitConnected(0) == -10036;
        fillers.push_back(c);
    }
    if (!hanging)
        GTEST_SKIP() << "the system completed every connect at once";
    onScheduler([&] {
        handler->setConnectTimeoutUs(100000);
        handler->openConnection(newTask(), "127.0.0.1", l.port);
    });
    ASSERT_TRUE(outcome.wait(1));
    EXPECT_EQ(outcome.result, 10060);
}

} // namespace
