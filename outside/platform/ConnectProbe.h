#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// TCP connects to many addresses at once, none of which blocks the caller: a thread of the probe
// waits on every connect under way and tells each one's answer as soon as it is known. The
// connection is closed at once and nothing is sent on it, so a probe costs a device no more than a
// connection that is given up.
class ConnectProbe {
public:
    enum class Answer {
        Taken,   // the address took the connection
        Refused, // something at the address refused it
        Silent,  // nothing answered within the time, or the address cannot be reached
    };
    // Called on the probe's thread with no lock of the probe held; it must not destroy the probe.
    using Done = std::function<void(uint64_t key, Answer answer)>;

    explicit ConnectProbe(Done done);
    // Gives up the connects under way without telling them; done is not called once it has returned.
    ~ConnectProbe();
    ConnectProbe(const ConnectProbe&) = delete;
    ConnectProbe& operator=(const ConnectProbe&) = delete;

    // Starts a connect to a dotted IPv4 address and port; its answer comes within timeoutMs of the
    // connect's start. While the process has no descriptor to spare the connect waits for one (that
    // says nothing of the address), and starts when one is free. False, and nothing is told, when
    // the address is no dotted IPv4 address or the port is out of range.
    bool Start(uint64_t key, const std::string& address, int port, int timeoutMs);
    // The connects started and not yet told.
    int UnderWay() const;
    // Of them, the connects waiting for a free descriptor.
    int Starved() const;

    // How many connects the process can keep under way at once and still have descriptors to spare
    // for everything else: a quarter of its descriptor limit, from 32 to 2048.
    static int DescriptorBudget();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace platform
