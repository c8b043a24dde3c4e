#pragma once
// A UDP relay on 127.0.0.1 between two parties that drops, duplicates, reorders and size-limits
// datagrams by script. Party A sends to portA() and is answered from there; likewise party B.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <thread>

class LossyUdpRelay {
public:
    struct Script {
        int dropPercent = 0;
        int duplicatePercent = 0;
        int reorderPercent = 0; // held back and sent after the next datagram
        int maxSize = 65535;    // larger datagrams are dropped
        bool silent = false;    // drops everything
    };

    LossyUdpRelay(int partyAPort, int partyBPort, unsigned seed = 1);
    ~LossyUdpRelay();
    int portA() const { return m_portA; }
    int portB() const { return m_portB; }
    void setScript(const Script& script);
    int forwarded() const { return m_forwarded; }

private:
    void run();
    void pass(int fromSocket, int toSocket, const sockaddr_in& to, const uint8_t* data, int length);

    int m_socketA = 0, m_socketB = 0;
    int m_portA = 0, m_portB = 0;
    sockaddr_in m_partyA{}, m_partyB{};
    std::mutex m_lock;
    Script m_script;
    std::mt19937 m_random;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_forwarded{0};
    std::thread m_thread;
};
