// The relay and rendezvous server of the benchmark's device, on 127.0.0.2: its TCP port answers
// the device-info and forwarding queries as configured, and its rendezvous port (UDP 28678, where
// the library sends) answers the server query with both sides behind one external address.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeRelayServer {
public:
    static constexpr const char* kAddress = "127.0.0.2";

    // What the server tells for a query: status (0 reachable), mode, and where.
    struct Answer {
        uint32_t status = 2;
        uint32_t mode = 0;
        std::string address = "127.0.0.1";
        uint16_t port = 0;
    };

    FakeRelayServer();
    ~FakeRelayServer();
    // False when its ports could not be bound.
    bool ok() const { return mTcpPort != 0 && mUdp >= 0; }
    uint16_t port() const { return mTcpPort; }

    void answerDeviceInfo(const Answer& a);
    void answerForwarding(const Answer& a);
    // The device's local address and port in the rendezvous reply.
    void answerRendezvous(const std::string& localAddress, uint16_t localPort);

private:
    void serve();
    void onQuery(int fd, std::vector<uint8_t>& pending);
    void onRendezvous();

    std::mutex mLock;
    Answer mDeviceInfo;
    Answer mForwarding;
    std::string mLocalAddress = "127.0.0.1";
    uint16_t mLocalPort = 0;
    int mListener = -1;
    int mUdp = -1;
    uint16_t mTcpPort = 0;
    std::atomic<bool> mRunning{true};
    std::thread mThread;
};
