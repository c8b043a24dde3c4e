/*
 * Runs the event loop, the socket helpers, the address parser and the errno table against real
 * timers and local sockets. Scheduler tests pass a record to a callback as void*; the callback
 * writes down what happened, and the last one sets the fixture's watch, which ends doEventLoop.
 * These records live on the test's stack, so a task or handler must not run after its test has
 * returned. A test that runs the loop twice has to clear watch in between.
 */
#include "BasicTaskScheduler.h"
#include "BasicUsageEnvironment.h"
#include "GroupsockHelper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class TestEnv : public BasicUsageEnvironment {
public:
    explicit TestEnv(TaskScheduler& s) : BasicUsageEnvironment(s) {}
};

// env keeps a reference to *sched, so sched must be declared first: it is built before env and
// destroyed after it.
struct Fixture : ::testing::Test {
    std::unique_ptr<BasicTaskScheduler> sched{BasicTaskScheduler::createNew(10000)};
    TestEnv env{*sched};
    std::vector<std::string> log;
    char watch = 0;

    void SetUp() override { ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK); }
};

struct Note {
    Fixture* f;
    std::string text;
    bool stop = false;
};

void note(void* data) {
    auto* n = static_cast<Note*>(data);
    n->f->log.push_back(n->text);
    if (n->stop)
        n->f->watch = 1;
}

using SchedulerTest = Fixture;

// late is scheduled first but due last, at 30 ms; a and b share a 10 ms delay, so their scheduling
// order has to decide between them.
TEST_F(SchedulerTest, DelayedTasksRunByDueTimeAndEqualTimesInOrder) {
    Note late{this, "late", true}, a{this, "a"}, b{this, "b"}, early{this, "early"};
    sched->scheduleDelayedTask(30000, note, &late);
    sched->scheduleDelayedTask(10000, note, &a);
    sched->scheduleDelayedTask(10000, note, &b);
    sched->scheduleDelayedTask(0, note, &early);
    sched->doEventLoop(&watch);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "a", "b", "late"}));
}

TEST_F(SchedulerTest, CancelRescheduleAndSpentTokens) {
    Note x{this, "x"}, y{this, "y", true};
    TaskToken t = sched->scheduleDelayedTask(0, note, &x);
    sched->unscheduleDelayedTask(t);
    EXPECT_EQ(t, nullptr);
    // 1000 s away, so x reaches the log before y only if the move to delay 0 works. A single x
    // also shows that the cancelled task t never ran.
    TaskToken r = sched->scheduleDelayedTask(1000000000, note, &x);
    sched->rescheduleDelayedTask(r, 0, note, &x);
    TaskToken stopper = sched->scheduleDelayedTask(5000, note, &y);
    sched->doEventLoop(&watch);
    EXPECT_EQ(log, (std::vector<std::string>{"x", "y"}));
    // Spent token: clearing it must not cancel a newer task.
    Note z{this, "z"}, end{this, "end", true};
    // Still 1 from y; left so, the loop would find its stop condition already met and z would not
    // run.
    watch = 0;
    sched->scheduleDelayedTask(0, note, &z);
    sched->unscheduleDelayedTask(stopper);
    EXPECT_EQ(stopper, nullptr);
    sched->scheduleDelayedTask(20000, note, &end);
    sched->doEventLoop(&watch);
    EXPECT_EQ(log, (std::vector<std::string>{"x", "y", "z", "end"}));
}

// The test advances step from outside the tasks and child copies it; stepOfChild stays -1 until
// child has run.
struct Reentry {
    BasicTaskScheduler* s;
    int runs = 0;
    int stepOfChild = -1;
    int step = 0;
};

void child(void* d) {
    auto* r = static_cast<Reentry*>(d);
    r->stepOfChild = r->step;
}

void parent(void* d) {
    auto* r = static_cast<Reentry*>(d);
    ++r->runs;
    r->s->scheduleDelayedTask(0, child, r);
}

TEST_F(SchedulerTest, ZeroDelayTaskScheduledByATaskRunsOnALaterStep) {
    Reentry r{sched.get()};
    sched->scheduleDelayedTask(0, parent, &r);
    // If parent runs on step 0, its child must record step 1 or later; a child run within the same
    // step would record 0. Five steps bound the wait.
    for (r.step = 0; r.step < 5 && r.stepOfChild < 0; ++r.step)
        sched->singleStep();
    EXPECT_EQ(r.runs, 1);
    EXPECT_GE(r.stepOfChild, 1);
}

struct SocketSeen {
    BasicTaskScheduler* s;
    int fd;
    int mask = 0;
    int calls = 0;
    char* watch;
};

void onSocket(void* d, int mask) {
    auto* seen = static_cast<SocketSeen*>(d);
    seen->mask = mask;
    ++seen->calls;
    seen->s->setBackgroundHandling(seen->fd, 0, nullptr, nullptr); // removes itself
    *seen->watch = 1;
}

// A handler on the socket sees the readable mask once, and its removal of itself holds.
void expectHandlerSeesReadableAndRemovesItself(Fixture& f, int writer, int reader) {
    SocketSeen seen{f.sched.get(), reader, 0, 0, &f.watch};
    f.sched->setBackgroundHandling(reader, SOCKET_READABLE | SOCKET_EXCEPTION, onSocket, &seen);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(write(writer, "ping", 4), 4);
    f.sched->doEventLoop(&f.watch);
    EXPECT_EQ(seen.mask, SOCKET_READABLE);
    // The datagram is still unread, so the socket stays readable and a handler left registered
    // would be called a second time.
    f.sched->singleStep(0);
    EXPECT_EQ(seen.calls, 1);
}

TEST_F(SchedulerTest, HandlerSeesReadableMaskAndCanRemoveItself) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    expectHandlerSeesReadableAndRemovesItself(*this, pair[0], pair[1]);
    close(pair[0]);
    close(pair[1]);
}

// Socket numbers above 1024 are beyond what select could watch.
TEST_F(SchedulerTest, HandlerOnASocketNumberAbove1024) {
    constexpr int kHigh = 1050;
    rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    // The limit is one above the highest number allowed, so 1050 needs a limit of at least 1051.
    if (lim.rlim_cur <= rlim_t(kHigh)) {
        lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, kHigh + 50);
        setrlimit(RLIMIT_NOFILE, &lim);
        getrlimit(RLIMIT_NOFILE, &lim);
    }
    if (lim.rlim_cur <= rlim_t(kHigh))
        GTEST_SKIP() << "this process may not open descriptors above " << lim.rlim_cur;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    // The copy keeps the socket open under number 1050 after pair[1] is closed.
    const int reader = dup2(pair[1], kHigh);
    close(pair[1]);
    ASSERT_EQ(reader, kHigh);
    expectHandlerSeesReadableAndRemovesItself(*this, pair[0], reader);
    close(pair[0]);
    close(reader);
}

using HelperTest = Fixture;

TEST_F(HelperTest, DatagramSocketsBindReadAndWrite) {
    // Port 0 lets the system pick a free port, which getSourcePort then reads back.
    const int a = setupDatagramSocket(env, Port(0));
    const int b = setupDatagramSocket(env, Port(0));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(makeSocketNonBlocking(b));
    Port pb(0);
    ASSERT_TRUE(getSourcePort(env, b, pb));
    EXPECT_NE(pb.num(), 0);
    unsigned char buf[16];
    sockaddr_in from{};
    EXPECT_EQ(readSocket(env, b, buf, sizeof(buf), from), 0) << "nothing waiting";
    in_addr lo;
    lo.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(writeSocket(env, a, lo, pb.num(), reinterpret_cast<const unsigned char*>("abc"), 3));
    int n = 0;
    // Polls up to 1000 times with 1 ms sleeps, roughly a second, since the socket does not block.
    for (int i = 0; i < 1000 && n == 0; ++i) {
        n = readSocket(env, b, buf, sizeof(buf), from);
        if (n == 0)
            usleep(1000);
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(from.sin_addr.s_addr, lo.s_addr);
    EXPECT_GE(setReceiveBufferTo(env, b, 102400), 102400u);
    close(a);
    close(b);
}

TEST_F(HelperTest, StreamPeerCloseReadsAsError) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    unsigned char buf[4];
    sockaddr_in from{};
    makeSocketNonBlocking(pair[1]);
    EXPECT_EQ(readSocket(env, pair[1], buf, sizeof(buf), from), 0);
    close(pair[0]);
    // A closed stream peer must read as -1, because 0 already means that nothing is waiting.
    EXPECT_EQ(readSocket(env, pair[1], buf, sizeof(buf), from), -1);
    close(pair[1]);
}

TEST(NetAddressListTest, OnlyDottedIpv4Text) {
    NetAddressList numeric("192.168.1.10");
    ASSERT_EQ(numeric.numAddresses(), 1u);
    const uint8_t expected[4] = {0xC0, 0xA8, 0x01, 0x0A};
    EXPECT_EQ(memcmp(numeric.firstAddress(), expected, 4), 0);
    EXPECT_EQ(NetAddressList("localhost").numAddresses(), 0u);
    EXPECT_EQ(NetAddressList(nullptr).firstAddress(), nullptr);
}

TEST(WinsockErrorTest, Table) {
    EXPECT_EQ(winsockErrorFromErrno(EAGAIN), 10035);
    EXPECT_EQ(winsockErrorFromErrno(EINPROGRESS), 10035);
    EXPECT_EQ(winsockErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(winsockErrorFromErrno(ETIMEDOUT), 10060);
    EXPECT_EQ(winsockErrorFromErrno(ENETUNREACH), 10051);
    EXPECT_EQ(winsockErrorFromErrno(EHOSTUNREACH), 10065);
}

} // namespace
