// A lossy link between two network namespaces made for the benchmark: each has a TUN device,
// and a thread carries IP packets between them under the rules of LossyLink, so TCP and SCT
// cross exactly the same bad link.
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
    // Runs fn on a thread that lives in namespace A (side 0) or B (side 1); sockets it creates
    // stay in that namespace.
    void runIn(int side, const std::function<void()>& fn);

private:
    void carry();

    LossyLink::Options m_options;
    bool m_ok = false;
    int m_tun[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
