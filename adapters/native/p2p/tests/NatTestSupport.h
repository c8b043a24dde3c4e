#pragma once
// Shared helpers of the rendezvous and peer link tests: short timings, loopback-only sockets, a
// recorder of link events and a device peer run as a separate process.
#include "NatClient.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

bool WaitUntil(const std::function<bool()>& done, int seconds = 20);
NatTimings FastTimings();
// Keeps the client's sockets and address lists on 127.0.0.0/8 and shortens its timings.
void UseLoopbackOnly();

struct LinkEvent {
    int slotId;
    int reason; // 0 for link up
};

// Collects onLinkUp and onLinkDown calls of the client under test.
class LinkEvents {
public:
    static PeerCallbacks Callbacks();
    static void Clear();
    static std::vector<LinkEvent> All();
    static bool Has(int slotId, int reason);
};

// A second client in the device role, in its own process (the client's state is process-wide).
class DevicePeerProcess {
public:
    DevicePeerProcess(const std::string& serverIp, int serverPort, const std::string& ownId, int version = 40);
    ~DevicePeerProcess();
    void Kill();

private:
    pid_t m_pid = 0;
};
