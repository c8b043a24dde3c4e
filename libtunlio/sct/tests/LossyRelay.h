// A UDP relay on 127.0.0.1 that loses, delays and thereby reorders datagrams: it stands between
// a client and a server, forwarding what arrives from the server to the last client address seen
// and everything else to the server.
#pragma once

#include "LossyLink.h"

#include <netinet/in.h>

#include <atomic>
#include <stdint.h>
#include <thread>

class LossyRelay {
public:
    using Options = LossyLink::Options;

    LossyRelay(uint16_t serverPort, const Options& options);
    ~LossyRelay();

    uint16_t port() const { return m_port; }
    // While set, every datagram is dropped (a cut link).
    void setCut(bool cut) { m_cut = cut; }
    uint64_t forwarded() const { return m_forwarded; }
    uint64_t dropped() const { return m_dropped; }

private:
    void run();

    Options m_options;
    int m_fd = -1;
    uint16_t m_port = 0;
    sockaddr_in m_server{};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<uint64_t> m_forwarded{0};
    std::atomic<uint64_t> m_dropped{0};
    std::thread m_thread;
};
