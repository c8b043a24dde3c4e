// A lossy link between two network namespaces made for the benchmark: each has a TUN device,
// and a thread carries IP packets between them under the rules of LossyLink, so TCP and SCT
// cross exactly the same bad link. The namespaces carry the process id in their names, so that
// several runs on one machine do not meet.
#pragma once

#include "LossyLink.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class TunLink {
public:
    static constexpr const char* kAddressA = "10.201.0.1";
    static constexpr const char* kAddressB = "10.201.0.2";

    explicit TunLink(const LossyLink::Options& options);
    ~TunLink();

    bool ok() const { return m_ok; }
    // IP packets that side 0 (A) or side 1 (B) sent into the link, lost ones included.
    uint64_t packetsFrom(int side) const { return m_packets[side]; }
    // Of those, the packets that carried data not sent before: TCP segments reaching beyond the
    // highest sequence number seen, and SCT data packets with a sequence number not seen before
    // (SCT sends new packets in sequence order).
    uint64_t newDataFrom(int side) const { return m_newData[side]; }
    // Runs fn on a thread that lives in namespace A (side 0) or B (side 1); sockets it creates
    // stay in that namespace.
    void runIn(int side, const std::function<void()>& fn);

private:
    void carry();

    LossyLink::Options m_options;
    std::string m_namespace[2];
    bool m_ok = false;
    std::atomic<uint64_t> m_packets[2] = {{0}, {0}};
    std::atomic<uint64_t> m_newData[2] = {{0}, {0}};
    uint32_t m_highest[2][2] = {{0, 0}, {0, 0}}; // [side][0 TCP, 1 SCT]: end of the newest data
    bool m_seen[2][2] = {{false, false}, {false, false}};
    void countNewData(int side, const uint8_t* packet, size_t size);
    int m_tun[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
