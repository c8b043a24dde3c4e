// Goodput over one lossy link between two network namespaces (20 ms each way, 0, 1, 5 and 10 %
// loss, no reordering): a data channel's reliable-UDP connection with the library's own options
// (SctConnection), SCT tuned by hand (largest send window, default packet size), and TCP with
// cubic and with BBR, all over the same link. Each transfer runs for kSeconds from side A to
// side B; the counters give the goodput in MB/s and the packets side A sent per packet of new
// data it sent (resent packets and control packets make it grow; the link counts both). Needs
// root (network namespaces, TUN devices).
#include "TunLink.h"

#include "vantor/MyUsageEnvironment.h"
#include "vantor/Sct.h"
#include "vantor/SctConnection.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 8.0;
constexpr int kMessage = 16384; // the size of the data channel's sends
constexpr int kDelayUs = 20000;
constexpr int kSctPayload = 1432; // default packet size
constexpr int kLargestSendWindow = 6999;

struct Outcome {
    bool ok = false;
    int64_t bytes = 0;
    double seconds = 0;
};

// Binds a socket of the given type to address:0 on the calling thread's namespace.
int bound(int type, const char* address, uint16_t* port) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Messages go out through send() until the deadline; the receiver counts whole messages that
// arrive before it.
template <typename Send, typename Receive> Outcome timedTransfer(Send send, Receive receive) {
    std::atomic<bool> stop{false};
    const Clock::time_point t0 = Clock::now();
    const Clock::time_point end =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSeconds));
    std::thread sender([&] {
        std::vector<char> m(kMessage, 'g');
        while (!stop && Clock::now() < end)
            if (!send(m.data(), kMessage))
                break;
    });
    Outcome out;
    std::vector<char> buffer(kMessage);
    while (Clock::now() < end) {
        const int n = receive(buffer.data(), kMessage);
        if (n < 0)
            break;
        out.bytes += n;
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stop = true;
    sender.join();
    out.ok = out.bytes > 0;
    return out;
}

// SCT receiving side: a listener on B; the accepted socket reads.
struct SctReceiver {
    int udp = -1, listener = 0, accepted = 0;
    uint16_t port = 0;
    int receive(char* buffer, int length) {
        const int n = SCTRecvTimeOut(accepted, buffer, length, 200);
        return n == -1 ? 0 : (n > 0 ? n : -1);
    }
};

bool listenOn(TunLink& link, SctReceiver& r, int sendWindowPackets) {
    link.runIn(1, [&] { r.udp = bound(SOCK_DGRAM, TunLink::kAddressB, &r.port); });
    r.listener = SCTOpen();
    if (sendWindowPackets > 0)
        SCTSetOption(r.listener, 1, sendWindowPackets * kSctPayload);
    return SCTBind(r.listener, r.udp) == 1 && SCTListen(r.listener, 5) == 1;
}

void closeReceiver(SctReceiver& r) {
    SCTClose(&r.accepted);
    SCTClose(&r.listener);
}

Outcome dataChannelRun(TunLink& link) {
    Outcome out;
    SctReceiver r;
    vantor::sp<vantor::MyUsageEnvironment> env = vantor::MyUsageEnvironment::Create();
    env->start();
    vantor::sp<vantor::SctConnection> c;
    if (listenOn(link, r, 0)) {
        link.runIn(0, [&] {
            c = new vantor::SctConnection(env, TunLink::kAddressB, r.port, 1);
            if (c->openConnection(0) < 0)
                c.clear();
        });
        if (c != nullptr && c->waitConnected(5000) == 0 &&
            (r.accepted = SCTAcceptTimeOut(r.listener, nullptr, nullptr, 3000)) > 0) {
            // -1 is a refusal while the window is full: offered again, as a data channel would.
            out = timedTransfer([&](const char* m, int n) { return c->writeData(m, uint32_t(n), 200) != 0; },
                                [&](char* b, int n) { return r.receive(b, n); });
        }
    }
    if (c != nullptr)
        c->disconnect();
    closeReceiver(r);
    cleanup(); // lets go of the UDP sockets
    c.clear();
    env->stop();
    close(r.udp);
    startup();
    return out;
}

Outcome sctTunedRun(TunLink& link) {
    Outcome out;
    SctReceiver r;
    int udp = -1;
    uint16_t port = 0;
    int client = 0;
    if (listenOn(link, r, kLargestSendWindow)) {
        link.runIn(0, [&] { udp = bound(SOCK_DGRAM, TunLink::kAddressA, &port); });
        client = SCTOpen();
        SCTSetOption(client, 1, kLargestSendWindow * kSctPayload);
        if (SCTBind(client, udp) == 1 && SCTConnectTimeOut(client, TunLink::kAddressB, r.port, 5000) == 1 &&
            (r.accepted = SCTAcceptTimeOut(r.listener, nullptr, nullptr, 3000)) > 0) {
            out = timedTransfer([&](const char* m, int n) { return SCTSendTimeOut(client, m, n, 200) != 0; },
                                [&](char* b, int n) { return r.receive(b, n); });
        }
    }
    SCTClose(&client);
    closeReceiver(r);
    cleanup();
    close(udp);
    close(r.udp);
    startup();
    return out;
}

Outcome tcpRun(TunLink& link, const char* congestion) {
    Outcome out;
    int listener = -1, client = -1, server = -1;
    uint16_t port = 0;
    auto setCongestion = [&](int fd) {
        return setsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, congestion, socklen_t(strlen(congestion))) == 0;
    };
    link.runIn(1, [&] {
        listener = bound(SOCK_STREAM, TunLink::kAddressB, &port);
        listen(listener, 1);
    });
    link.runIn(0, [&] { client = socket(AF_INET, SOCK_STREAM, 0); });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, TunLink::kAddressB, &to.sin_addr);
    if (setCongestion(listener) && setCongestion(client) &&
        connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        (server = accept(listener, nullptr, nullptr)) >= 0) {
        out = timedTransfer(
            [&](const char* m, int n) {
                for (int off = 0; off < n;) {
                    pollfd p{client, POLLOUT, 0};
                    if (poll(&p, 1, 200) <= 0)
                        return true; // the deadline is checked by the caller
                    const ssize_t k = send(client, m + off, size_t(n - off), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (k <= 0)
                        return errno == EAGAIN;
                    off += int(k);
                }
                return true;
            },
            [&](char* b, int n) {
                pollfd p{server, POLLIN, 0};
                if (poll(&p, 1, 200) <= 0)
                    return 0;
                const ssize_t k = recv(server, b, size_t(n), 0);
                return k > 0 ? int(k) : -1;
            });
    }
    for (int fd : {client, server, listener})
        if (fd >= 0)
            close(fd);
    return out;
}

enum Kind { kDataChannel, kSctTuned, kTcpCubic, kTcpBbr };

void goodput(benchmark::State& state, Kind kind, int lossPerMille) {
    LossyLink::Options options;
    options.lossPerMille = lossPerMille;
    options.delayUs = kDelayUs;
    options.reorderPerMille = 0;
    TunLink link(options);
    if (!link.ok()) {
        state.SkipWithError("network namespaces or TUN devices unavailable (needs root)");
        return;
    }
    startup();
    for (auto _ : state) {
        const uint64_t before = link.packetsFrom(0);
        const uint64_t newBefore = link.newDataFrom(0);
        Outcome o;
        if (kind == kDataChannel)
            o = dataChannelRun(link);
        else if (kind == kSctTuned)
            o = sctTunedRun(link);
        else
            o = tcpRun(link, kind == kTcpCubic ? "cubic" : "bbr");
        if (!o.ok) {
            state.SkipWithError("no transfer");
            break;
        }
        state.SetIterationTime(o.seconds);
        state.counters["MB/s"] = double(o.bytes) / o.seconds / 1e6;
        state.counters["sent/needed"] =
            double(link.packetsFrom(0) - before) / double(std::max<uint64_t>(1, link.newDataFrom(0) - newBefore));
    }
    cleanup();
}
} // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        Kind kind;
    } rows[] = {{"DataChannel", kDataChannel}, {"SctTuned", kSctTuned}, {"TcpCubic", kTcpCubic}, {"TcpBbr", kTcpBbr}};
    for (int loss : {0, 10, 50, 100})
        for (const auto& row : rows) {
            const std::string name = std::string(row.name) + "/loss_permille:" + std::to_string(loss);
            benchmark::RegisterBenchmark(name.c_str(), goodput, row.kind, loss)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
