// Goodput of SCT and of TCP: on clean loopback, through the tests' lossy UDP relay (SCT only:
// it relays datagrams), and both through one lossy link between two network namespaces
// (5 % loss, 3 ms delay, some reordering). Each run moves 16 MB in 64 KiB messages.
#include "LossyRelay.h"
#include "SctTestKit.h"
#include "TunLink.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kMessage = 65536;
constexpr int kMessages = 256; // 16 MB
constexpr int kWindowPackets = 800;

// Sends kMessages messages from client to server and returns whether all arrived.
bool sctTransfer(int client, int server) {
    std::thread sender([&] {
        std::vector<char> m(kMessage, 's');
        for (int i = 0; i < kMessages; ++i)
            if (SCTSendTimeOut(client, m.data(), kMessage, 60000) != kMessage)
                return;
    });
    std::vector<char> buffer(kMessage);
    int received = 0;
    while (received < kMessages && SCTRecvTimeOut(server, buffer.data(), kMessage, 60000) == kMessage)
        received++;
    sender.join();
    return received == kMessages;
}

// Binds a UDP socket to address:0 and returns it with its port.
int udpOn(const char* address, uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int size = 2 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

void report(benchmark::State& state, double seconds) {
    state.SetIterationTime(seconds);
}

void countBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessage * kMessages);
}

void runSct(benchmark::State& state, bool viaRelay) {
    startup();
    for (auto _ : state) {
        sctkit::Pair pair;
        sctkit::openServer(pair);
        LossyRelay::Options lossy;
        LossyRelay relay(pair.serverPort, lossy);
        if (!sctkit::connectClient(pair, viaRelay ? relay.port() : pair.serverPort, kWindowPackets)) {
            state.SkipWithError("no SCT connection");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        bool ok = sctTransfer(pair.client, pair.server);
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        sctkit::closePair(pair);
        startup();
        if (!ok)
            state.SkipWithError("transfer incomplete");
    }
    countBytes(state);
    cleanup();
}

void BM_SctLoopback(benchmark::State& state) {
    runSct(state, false);
}
void BM_SctLossyUdpRelay(benchmark::State& state) {
    runSct(state, true);
}

// TCP from side 0 to side 1 (or over loopback when link is null).
double tcpTransfer(TunLink* link) {
    const char* serverAddress = link ? TunLink::kAddressB : "127.0.0.1";
    int listener = -1;
    uint16_t port = 0;
    auto makeListener = [&] {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, serverAddress, &a.sin_addr);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    };
    int client = -1;
    auto makeClient = [&] { client = socket(AF_INET, SOCK_STREAM, 0); };
    if (link) {
        link->runIn(1, makeListener);
        link->runIn(0, makeClient);
    } else {
        makeListener();
        makeClient();
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, serverAddress, &to.sin_addr);
    if (connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return -1;
    int server = accept(listener, nullptr, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    std::thread sender([&] {
        std::vector<char> m(kMessage, 't');
        for (int i = 0; i < kMessages; ++i)
            for (int off = 0; off < kMessage;) {
                ssize_t n = send(client, m.data() + off, size_t(kMessage - off), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                off += int(n);
            }
    });
    std::vector<char> buffer(kMessage);
    int64_t left = int64_t(kMessage) * kMessages;
    while (left > 0) {
        ssize_t n = recv(server, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        left -= n;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sender.join();
    close(client);
    close(server);
    close(listener);
    return left == 0 ? seconds : -1;
}

void BM_TcpLoopback(benchmark::State& state) {
    for (auto _ : state) {
        double s = tcpTransfer(nullptr);
        if (s < 0) {
            state.SkipWithError("TCP transfer failed");
            break;
        }
        report(state, s);
    }
    countBytes(state);
}

bool linkUp(benchmark::State& state, const TunLink& link) {
    if (!link.ok())
        state.SkipWithError("network namespaces or TUN devices unavailable (needs root)");
    return link.ok();
}

void BM_TcpLossyTunLink(benchmark::State& state) {
    TunLink link{LossyLink::Options()};
    if (!linkUp(state, link))
        return;
    for (auto _ : state) {
        double s = tcpTransfer(&link);
        if (s < 0) {
            state.SkipWithError("TCP transfer failed");
            break;
        }
        report(state, s);
    }
    countBytes(state);
}

void BM_SctLossyTunLink(benchmark::State& state) {
    TunLink link{LossyLink::Options()};
    if (!linkUp(state, link))
        return;
    startup();
    for (auto _ : state) {
        int udpServer = -1, udpClient = -1;
        uint16_t serverPort = 0, clientPort = 0;
        link.runIn(1, [&] { udpServer = udpOn(TunLink::kAddressB, &serverPort); });
        link.runIn(0, [&] { udpClient = udpOn(TunLink::kAddressA, &clientPort); });
        int listener = SCTOpen(), client = SCTOpen();
        SCTSetOption(listener, 1, kWindowPackets * 1432);
        SCTSetOption(client, 1, kWindowPackets * 1432);
        SCTBind(listener, udpServer);
        SCTListen(listener, 5);
        SCTBind(client, udpClient);
        int server = -1;
        if (SCTConnectTimeOut(client, TunLink::kAddressB, serverPort, 5000) != 1 ||
            (server = SCTAcceptTimeOut(listener, nullptr, nullptr, 3000)) <= 0) {
            state.SkipWithError("no SCT connection over the link");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        bool ok = sctTransfer(client, server);
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        SCTClose(&client);
        SCTClose(&server);
        SCTClose(&listener);
        cleanup();
        close(udpServer);
        close(udpClient);
        startup();
        if (!ok)
            state.SkipWithError("transfer incomplete");
    }
    countBytes(state);
    cleanup();
}
} // namespace

BENCHMARK(BM_SctLoopback)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpLoopback)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SctLossyUdpRelay)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SctLossyTunLink)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpLossyTunLink)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
