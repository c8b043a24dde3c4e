// The fault proxy between a client socket and a loopback target that sends what each test scripts.
#include "FaultProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// The fixed seed yields the same bytes on each run, so a failure repeats; the mixed content makes
// lost or shifted bytes show up in a comparison.
Bytes RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// A simulator message: the head "VD", type, length, then the payload.
Bytes Message(uint16_t type, size_t length, uint8_t fill) {
    // Type and length go low byte first and two zero bytes fill the head up to 8. Message(2, 300,
    // 0x11) starts 'V' 'D' 2 0 44 1 0 0, since 300 is 1 * 256 + 44. Two bytes hold the length, so
    // it must stay below 65536.
    Bytes m = {'V', 'D', uint8_t(type), uint8_t(type >> 8), uint8_t(length), uint8_t(length >> 8), 0, 0};
    m.resize(8 + length, fill);
    return m;
}

bool SendAll(int fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take part of the data, hence the offset. MSG_NOSIGNAL turns a write to a closed
        // connection into an error return; without it SIGPIPE would end the whole test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// A loopback server whose connections each run the script on a thread of their own.
class Target {
public:
    explicit Target(std::function<void(int fd)> script) : m_script(std::move(script)) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = FaultProxy::loopback(0);
        socklen_t length = sizeof a;
        // Port 0 lets the system pick a free port, which getsockname then writes back into a. The
        // socket already listens when the constructor returns, so a connection made before the
        // thread reaches accept waits in the queue.
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 16);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            pollfd p{m_fd, POLLIN, 0};
            while (!m_stop) {
                // The short timeout lets the loop look at m_stop about every 20 ms; a blocking
                // accept would leave the destructor waiting in join.
                if (poll(&p, 1, 20) <= 0)
                    continue;
                const int fd = accept(m_fd, nullptr, nullptr);
                // This thread alone touches m_peers until the destructor has joined it, so the
                // vector needs no lock.
                if (fd >= 0)
                    m_peers.emplace_back([this, fd] {
                        m_script(fd);
                        // The connection ends when the script returns, so a script that wants it
                        // open must stay inside its own loop.
                        close(fd);
                    });
            }
        });
    }
    // Joining the accept thread first means no peer can be added while the peers are joined. Each
    // peer ends when its script returns, which for the endless scripts takes the end of their
    // connection. Tests therefore declare the Target before the proxy and the clients, so that
    // those are destroyed first.
    ~Target() {
        m_stop = true;
        m_thread.join();
        for (std::thread& t : m_peers)
            t.join();
        close(m_fd);
    }
    int port() const { return m_port; }

private:
    std::function<void(int)> m_script;
    int m_fd = -1, m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_peers;
};

// A client connection through the proxy; reads wait at most 5 s.
class Client {
public:
    explicit Client(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = FaultProxy::loopback(port);
        // Success shows that the proxy's port took the connection, not that the target behind it
        // was reached.
        m_connected = connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        const timeval limit{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Client() { close(m_fd); }
    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    // Reads until size bytes came or the connection ended; reads counts the reads it took.
    Bytes read(size_t size, int* reads = nullptr) {
        Bytes got;
        uint8_t buffer[65536];
        while (got.size() < size) {
            // Asking for no more than is still missing leaves later bytes in the socket for a
            // following read or endsWithin.
            const ssize_t n = recv(m_fd, buffer, std::min(sizeof buffer, size - got.size()), 0);
            // An end, an error and the 5 s timeout all give a short result, so callers compare
            // sizes or contents.
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
            if (reads)
                ++*reads;
        }
        return got;
    }
    // Whether the connection ends (the proxy closed it) within the time.
    bool endsWithin(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        uint8_t buffer[65536];
        while (Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            // poll has reported something, so recv does not wait here. A reset gives -1 and counts
            // as an end just like an orderly close.
            if (recv(m_fd, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Compares position by position over the shorter length, so the sizes need their own check: one
// dropped byte would shift the rest and make nearly all of it differ.
int Differing(const Bytes& a, const Bytes& b) {
    int n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n;
}

// The target's side of an echo: everything it reads goes back.
void Echo(int fd) {
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Nothing more is read until the piece has gone back, so a client with much to send has to
        // read at the same time.
        if (n <= 0 || !SendAll(fd, Bytes(buffer, buffer + n)))
            return;
    }
}

// Sends bytes in one piece and then waits for the client to close.
std::function<void(int)> SendsThenWaits(Bytes bytes) {
    // The lambda keeps its own copy, because the parameter is gone by the time a connection runs
    // the script.
    return [bytes](int fd) {
        SendAll(fd, bytes);
        uint8_t b;
        // Holding the connection open means that an end the client sees early comes from the proxy
        // and not from the target.
        while (recv(fd, &b, 1, 0) > 0) {
        }
    };
}

// Sends the same bytes again and again until the client goes.
void Streams(int fd) {
    const Bytes chunk(1000, 0x42);
    // The failing send is how the script learns that the connection is gone.
    while (SendAll(fd, chunk))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

TEST(FaultProxyTest, CleanAndSplitPassEveryByteUnchanged) {
    const Bytes sent = RandomBytes(512 << 10, 7);
    Target target(Echo);
    FaultProxy proxy({target.port()});
    ASSERT_TRUE(proxy.start());
    // Clean comes a second time to show that leaving Split restores plain forwarding on a running
    // proxy.
    for (FaultProxy::Mode mode : {FaultProxy::Mode::Clean, FaultProxy::Mode::Split, FaultProxy::Mode::Clean}) {
        SCOPED_TRACE(FaultProxy::modeName(mode));
        proxy.setMode(mode);
        Client client(proxy.listenPort(target.port()));
        ASSERT_TRUE(client.connected());
        // Writing on a thread of its own avoids a deadlock: with nobody reading the echo, the
        // buffers along the way would fill and block the send.
        std::thread writer([&] { SendAll(client.fd(), sent); });
        const Bytes back = client.read(sent.size());
        writer.join();
        EXPECT_TRUE(back == sent);
    }
}

TEST(FaultProxyTest, SplitHandsOutOneMessageInManySmallReads) {
    // Large enough that a reader that gets its turns late (a loaded machine, a sanitizer build) still
    // finds it spread over many reads.
    const Bytes message = RandomBytes(1 << 20, 3);
    Target target(SendsThenWaits(message));
    FaultProxy proxy({target.port()});
    ASSERT_TRUE(proxy.start());
    proxy.setMode(FaultProxy::Mode::Split);
    Client client(proxy.listenPort(target.port()));
    int reads = 0;
    const Bytes got = client.read(message.size(), &reads);
    EXPECT_TRUE(got == message);
    // At most 64 pieces of at most 16 bytes go out before the proxy waits again: thousands of reads
    // as a rule. Relayed clean, the message takes about 17 reads.
    EXPECT_GE(reads, 50);
}

TEST(FaultProxyTest, CorruptFlipsAFewBytesEachWay) {
    const Bytes sent = RandomBytes(1 << 20, 11);
    Target target(Echo);
    FaultProxy proxy({target.port()});
    ASSERT_TRUE(proxy.start());
    proxy.setMode(FaultProxy::Mode::Corrupt);
    Client client(proxy.listenPort(target.port()));
    std::thread writer([&] { SendAll(client.fd(), sent); });
    const Bytes back = client.read(sent.size());
    writer.join();
    // A flip replaces a byte in place, so the length must not change, and the comparison by
    // position below relies on that.
    ASSERT_EQ(back.size(), sent.size());
    // About one byte in 8192 each way: some 256 in all, never the whole stream.
    const int differing = Differing(back, sent);
    EXPECT_GT(differing, 50);
    EXPECT_LT(differing, 1000);
    // The counter covers both directions. A byte flipped on the way out and again on the way back
    // counts twice but shows as one difference at most.
    EXPECT_GE(proxy.counts().flipped, uint64_t(differing));
}

TEST(FaultProxyTest, CutEndsEveryConnectionSoonAndCleanKeepsThem) {
    Target target(Streams);
    FaultProxy::Settings settings;
    // The shortened range puts each cut well inside the 3000 ms allowed below; the default maximum
    // of 8000 ms would not fit.
    settings.cutMinMs = 100;
    settings.cutMaxMs = 500;
    FaultProxy proxy({target.port()}, settings);
    ASSERT_TRUE(proxy.start());
    proxy.setMode(FaultProxy::Mode::Cut);
    for (int i = 0; i < 5; ++i) {
        Client client(proxy.listenPort(target.port()));
        EXPECT_TRUE(client.endsWithin(std::chrono::milliseconds(3000))) << "connection " << i;
    }
    EXPECT_GE(proxy.counts().cut, 5u);
    proxy.setMode(FaultProxy::Mode::Clean);
    Client client(proxy.listenPort(target.port()));
    // Three times the longest cut delay of 500 ms, so a cut still in force would show.
    EXPECT_FALSE(client.endsWithin(std::chrono::milliseconds(1500)));
}

TEST(FaultProxyTest, StallHoldsTheBytesForAWhileAndLosesNone) {
    constexpr int kChunks = 150;
    // 150 chunks 20 ms apart take at least 3 s, far longer than the 200 ms a connection may flow,
    // so stalls fall within the transfer. The script's return then closes the connection and ends
    // the read loop below.
    Target target([](int fd) {
        for (int i = 0; i < kChunks; ++i) {
            SendAll(fd, Bytes(100, uint8_t(i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    FaultProxy::Settings settings;
    settings.stallMinMs = 800;
    settings.stallMaxMs = 1000;
    settings.flowMaxMs = 200;
    FaultProxy proxy({target.port()}, settings);
    ASSERT_TRUE(proxy.start());
    proxy.setMode(FaultProxy::Mode::Stall);
    Client client(proxy.listenPort(target.port()));
    Bytes got;
    auto last = Clock::now();
    std::chrono::milliseconds longestGap(0);
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = recv(client.fd(), buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        const auto now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
        last = now;
        got.insert(got.end(), buffer, buffer + n);
    }
    // The target sends every 20 ms; a stall holds everything for at least 800 ms.
    EXPECT_GE(longestGap.count(), 600);
    ASSERT_EQ(got.size(), size_t(kChunks * 100));
    // Each chunk is filled with its own index, so byte 250 must hold 2; this catches reordering as
    // well as damage.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], uint8_t(i / 100)) << "byte " << i;
}

TEST(FaultProxyTest, GarbageFollowsTheFirstWholeMessageOfEachConnection) {
    const Bytes first = Message(2, 300, 0x11);
    const Bytes second = Message(4, 20, 0x22);
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    // Both messages leave in one piece, 308 + 28 bytes, so the proxy has to find the boundary from
    // the length in the head and not from how the reads fall.
    Target target(SendsThenWaits(both));
    FaultProxy proxy({target.port()});
    ASSERT_TRUE(proxy.start());
    proxy.setMode(FaultProxy::Mode::Garbage);
    for (int i = 0; i < 2; ++i) {
        Client client(proxy.listenPort(target.port()));
        // 64 << 10 matches the default garbageBytes: 336 + 65536 = 65872 bytes are due on each
        // connection.
        const Bytes got = client.read(both.size() + (64 << 10));
        ASSERT_EQ(got.size(), both.size() + (64 << 10)) << "connection " << i;
        EXPECT_TRUE(Bytes(got.begin(), got.begin() + long(first.size())) == first);
        // The second message must come out whole after the garbage, which shows that the garbage
        // was inserted and replaced nothing.
        EXPECT_TRUE(Bytes(got.end() - long(second.size()), got.end()) == second);
    }
    proxy.setMode(FaultProxy::Mode::Clean);
    Client client(proxy.listenPort(target.port()));
    EXPECT_TRUE(client.read(both.size()) == both);
    EXPECT_FALSE(client.endsWithin(std::chrono::milliseconds(300))) << "nothing follows";
}

TEST(FaultProxyTest, SlowCarriesNoMoreThanTheRate) {
    const Bytes message = RandomBytes(300 << 10, 5);
    Target target(SendsThenWaits(message));
    FaultProxy::Settings settings;
    settings.slowBytesPerSecond = 100 << 10;
    FaultProxy proxy({target.port()}, settings);
    ASSERT_TRUE(proxy.start());
    proxy.setMode(FaultProxy::Mode::Slow);
    Client client(proxy.listenPort(target.port()));
    const auto start = Clock::now();
    const Bytes got = client.read(message.size());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_TRUE(got == message);
    // 300 KB at 100 KB/s: about 3 s.
    EXPECT_GE(took.count(), 2000);
}

TEST(FaultProxyTest, ConnectionsEndWithTheProxy) {
    Target target(Streams);
    FaultProxy::Settings settings;
    settings.lifetimeMs = 500;
    FaultProxy short_lived({target.port()}, settings);
    ASSERT_TRUE(short_lived.start());
    const int port = short_lived.listenPort(target.port());
    Client before(port);
    ASSERT_TRUE(before.connected());
    EXPECT_TRUE(before.endsWithin(std::chrono::milliseconds(3000))) << "the lifetime ends the connection";
    // There is no wait before this check: the flag has to be down by the time a client can see its
    // connection end.
    EXPECT_FALSE(short_lived.running());
    EXPECT_FALSE(Client(port).connected()) << "nobody listens after the lifetime";

    FaultProxy stopped({target.port()});
    ASSERT_TRUE(stopped.start());
    Client open(stopped.listenPort(target.port()));
    // Shows the connection alive first, so that the end seen after stop() is due to stop().
    ASSERT_FALSE(open.endsWithin(std::chrono::milliseconds(200)));
    stopped.stop();
    EXPECT_TRUE(open.endsWithin(std::chrono::milliseconds(1000))) << "stop ends the connection";
    EXPECT_EQ(stopped.counts().open, 0);
}

TEST(FaultProxyTest, ATargetThatDoesNotListenClosesTheClient) {
    int unused = 0;
    {
        // Building and destroying a Target yields a port number that was just free and that it no
        // longer listens on.
        Target gone([](int) {});
        unused = gone.port();
    }
    FaultProxy proxy({unused});
    ASSERT_TRUE(proxy.start());
    Client client(proxy.listenPort(unused));
    // The proxy itself accepts, so connecting succeeds; the missing target shows as the close that
    // follows.
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.endsWithin(std::chrono::milliseconds(1000)));
}
