// Echoes data through a libtunlio data channel by each way the library knows to a device, from a
// program that loads libtunlio.so by name, and prints the rate at which the echo came back:
//   TCP        a stored TCP way (the relay server's device-info answer names a TCP address)
//   relay      the relay server forwards the channel to a TCP address
//   SCT LAN    reliable UDP to the device found by LAN search
//   SCT stored reliable UDP over the UDP socket stored by pre-connection (the device's local
//              address, both sides being behind one external address)
// The device is the consumer test's echo device (reliable UDP) and a TCP echo server of its own;
// everything runs on loopback, in a network namespace of its own where the system allows one.
// Usage: tunlio_echo_bench [megabytes, default 100] [send size in bytes, default 65536]
#include "EchoDeviceProcess.h"
#include "EchoPattern.h"
#include "FakeRelayServer.h"
#include "LibRef.h"
#include "PrivateNetwork.h"
#include "QuietChannelListener.h"
#include "TcpEchoServer.h"
#include "TunlioApi.h"
#include "TunlioLibrary.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace consumer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kGid = "BENCH-0001";
constexpr int kConnectSeconds = 60;
constexpr int kStallSeconds = 40;

// A UDP and a TCP port on loopback that nothing answers: where the name server, the location
// server and the address probe are sent, and LAN search when the device is not to be found.
struct DeadPort {
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    DeadPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        if (bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            getsockname(udp, reinterpret_cast<sockaddr*>(&a), &length) == 0 &&
            bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
            port = ntohs(a.sin_port);
    }
    ~DeadPort() {
        close(udp);
        close(tcp);
    }
};

// The echo as it comes back, checked against what was sent.
class EchoListener : public vantor_test::QuietChannelListener {
public:
    explicit EchoListener(const std::vector<uint8_t>& expected) : mExpected(expected) {}

    void onConnected(int mode, const char*, int) override { event(mode); }
    void onModeChanged(int mode, const char*, int) override { event(mode); }
    void onDisconnected(int code) override { event(code == 0 ? -1 : code); }
    void onRawData(const uint8_t* data, int count) override {
        std::lock_guard<std::mutex> l(mLock);
        const size_t n = std::min(size_t(count), mExpected.size() - std::min(mReceived, mExpected.size()));
        if (n < size_t(count) || memcmp(data, mExpected.data() + mReceived, n) != 0)
            mCorrupt = true;
        mReceived += size_t(count);
        mLast = Clock::now();
        mChanged.notify_all();
    }

    // The mode value of the connection (1 direct, 2 relayed), or the code of a disconnect; 0
    // when nothing was reported in time.
    int waitForConnection(int seconds) {
        std::unique_lock<std::mutex> l(mLock);
        mChanged.wait_for(l, std::chrono::seconds(seconds), [&] { return mEvent != 0; });
        return mEvent;
    }
    // Waits until everything came back or nothing came for stallSeconds; the bytes received.
    size_t waitForAll(int stallSeconds) {
        std::unique_lock<std::mutex> l(mLock);
        mLast = Clock::now();
        while (mReceived < mExpected.size() && !mCorrupt)
            if (!mChanged.wait_until(l, mLast + std::chrono::seconds(stallSeconds),
                                     [&] { return mReceived >= mExpected.size() || mCorrupt; }) &&
                Clock::now() >= mLast + std::chrono::seconds(stallSeconds))
                break;
        return mReceived;
    }
    Clock::time_point lastArrival() {
        std::lock_guard<std::mutex> l(mLock);
        return mLast;
    }
    bool corrupt() {
        std::lock_guard<std::mutex> l(mLock);
        return mCorrupt;
    }

private:
    void event(int value) {
        std::lock_guard<std::mutex> l(mLock);
        if (mEvent == 0)
            mEvent = value;
        mChanged.notify_all();
    }

    const std::vector<uint8_t>& mExpected;
    std::mutex mLock;
    std::condition_variable mChanged;
    int mEvent = 0;
    size_t mReceived = 0;
    bool mCorrupt = false;
    Clock::time_point mLast = Clock::now();
};

// The reliable-UDP ways' ceiling: SCT sends 4000 packets a second at most, and a data channel's
// packet carries 1342 bytes of data (libtunlio/p2p/SctConnection.cpp).
constexpr double kSctCeilingMBps = 4000.0 * 1342 / 1e6;

struct Path {
    const char* name;
    int expectedMode;                // the mode value the channel must report
    bool changeable;                 // whether the channel may take the relay beside the direct way
    std::function<void()> configure; // the servers' answers and where LAN search goes
    bool reliableUdp = false;        // the rate is also told as a share of SCT's ceiling
};

std::string runPath(TunlioApi& api, const Path& path, const std::vector<uint8_t>& data, size_t piece,
                    uint16_t relayPort) {
    path.configure();
    EchoListener listener(data);
    LibRef<vantor::TunlService> service = api.createService(LibRef<vantor::NotifyListener>());
    if (service.isNull() || api.startService(service.get()) != 0)
        return "no service";
    api.addGID(service.get(), kGid, FakeRelayServer::kAddress, relayPort, 0);
    LibRef<vantor::DataChannel> channel = api.createChannel(service, 1);
    api.setChannelListener(channel.get(), &listener);
    api.setMetaData(channel.get(), kGid, "admin", "", 0, 0, 0);
    api.setModeChangeable(channel.get(), path.changeable);
    std::string outcome;
    if (api.startChannel(channel.get()) != 0) {
        outcome = "channel not started";
    } else if (const int mode = listener.waitForConnection(kConnectSeconds); mode != path.expectedMode) {
        outcome = mode == 0 ? "not connected" : "connected otherwise: " + std::to_string(mode);
    } else {
        const Clock::time_point start = Clock::now();
        std::thread sender([&] {
            for (size_t at = 0; at < data.size();) {
                const uint32_t n = uint32_t(std::min(piece, data.size() - at));
                if (api.sendData(channel.get(), data.data() + at, n) == 0)
                    at += n;
                else if (Clock::now() - listener.lastArrival() > std::chrono::seconds(kStallSeconds))
                    return;
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        const size_t received = listener.waitForAll(kStallSeconds);
        const double seconds = std::chrono::duration<double>(listener.lastArrival() - start).count();
        sender.join();
        char text[160];
        if (listener.corrupt())
            snprintf(text, sizeof(text), "corrupted after %zu bytes", received);
        else if (received < data.size())
            snprintf(text, sizeof(text), "stalled at %zu of %zu bytes (nothing for %d s)", received, data.size(),
                     kStallSeconds);
        else if (path.reliableUdp)
            snprintf(text, sizeof(text), "%8.2f MB/s  (%.2f s)  %.0f %% of the ceiling of %.2f MB/s",
                     double(received) / 1e6 / seconds, seconds, double(received) / 1e6 / seconds / kSctCeilingMBps * 100,
                     kSctCeilingMBps);
        else
            snprintf(text, sizeof(text), "%8.1f MB/s  (%.2f s)", double(received) / 1e6 / seconds, seconds);
        outcome = text;
    }
    api.stopChannel(channel.get());
    channel.clear();
    api.stopService(service.get());
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? size_t(atoi(argv[1])) : 100;
    const size_t piece = argc > 2 ? size_t(atoi(argv[2])) : 65536;
    if (megabytes == 0 || piece == 0) {
        fprintf(stderr, "usage: %s [megabytes] [send size]\n", argv[0]);
        return 2;
    }
    PrivateNetwork network;
    const bool isolated = network.enter();
    EchoDeviceProcess device;
    if (!device.start(ECHO_DEVICE, kGid)) {
        fprintf(stderr, "the echo device did not start\n");
        return 1;
    }
    DeadPort dead;
    TcpEchoServer tcpEcho;
    FakeRelayServer relay;
    if (dead.port == 0 || tcpEcho.port() == 0 || !relay.ok()) {
        fprintf(stderr, "no loopback ports (is 127.0.0.2:28678 taken?)\n");
        return 1;
    }
    TunlioLibrary library(TUNLIO_LIBRARY);
    if (!library.isOpen()) {
        fprintf(stderr, "%s\n", library.error().c_str());
        return 1;
    }
    TunlioApi api(library);
    if (!api.missing.empty()) {
        fprintf(stderr, "libtunlio.so lacks %s\n", api.missing.front().c_str());
        return 1;
    }
    api.setNameserver("127.0.0.1");
    api.setFallbackNameserver("127.0.0.1");
    api.setNameserverPort(dead.port);
    api.setLocationServerHost("127.0.0.1");
    api.setLocationServerPort(dead.port);
    api.setProbeServer("127.0.0.1");
    api.setProbePort(dead.port);

    using Answer = FakeRelayServer::Answer;
    const Answer refused{uint32_t(-1), 0, "127.0.0.1", 0};
    const Answer noWay{0, 1, "127.0.0.1", 0}; // a mode that pre-connection does not take
    const Path paths[] = {
        {"TCP", 1, false,
         [&] {
             api.setSearchTarget("127.0.0.1", dead.port);
             relay.answerDeviceInfo({0, 0, "127.0.0.1", tcpEcho.port()});
             relay.answerForwarding(refused);
         }},
        {"relay", 2, true,
         [&] {
             api.setSearchTarget("127.0.0.1", dead.port);
             relay.answerDeviceInfo(noWay);
             relay.answerForwarding({0, 1, "127.0.0.1", tcpEcho.port()});
         }},
        {"SCT LAN", 1, false,
         [&] {
             api.setSearchTarget("127.0.0.1", device.searchPort());
             relay.answerDeviceInfo(noWay);
             relay.answerForwarding(refused);
         },
         true},
        {"SCT stored", 1, false,
         [&] {
             api.setSearchTarget("127.0.0.1", dead.port);
             relay.answerDeviceInfo({0, 2, "127.0.0.1", 0});
             relay.answerRendezvous("127.0.0.1", device.dataPort());
             relay.answerForwarding(refused);
         },
         true},
    };
    const std::vector<uint8_t> data = echoPattern(megabytes * 1000000);
    printf("libtunlio data channel echo: %zu MB in sends of %zu bytes%s\n", megabytes, piece,
           isolated ? "" : " (host loopback: no network namespace here)");
    for (const Path& path : paths) {
        const std::string outcome = runPath(api, path, data, piece, relay.port());
        printf("  %-11s %s\n", path.name, outcome.c_str());
        fflush(stdout);
    }
    api.sctCleanup();
    return device.stop() == 0 ? 0 : 1;
}
