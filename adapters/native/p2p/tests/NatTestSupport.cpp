/*
 * Gives the tests a polling wait, short timings on loopback and a device peer in a child process,
 * and records link events. The client's callbacks append to one process-wide event list under a
 * lock, and the tests read copies of it. Since that list outlives a single test, a test that looks
 * at events has to clear it first.
 */
#include "NatTestSupport.h"

#include "P2pSocket.h"
#include "RudpStream.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

// Polls every 5 ms on the steady clock, so changes of the system time do not matter. The last call
// after the deadline catches a condition that came true during the final sleep.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

NatTimings FastTimings() {
    NatTimings t;
    t.mainWaitMs = 50;
    t.resolveRetryMs = 50;
    t.registerSpacingMs = 100;
    t.registerPerMissedMs = 10;
    t.requestWaitMs = 200;
    t.punchWaitMs = 20;
    t.punchSpacingMs = 80;
    t.relayRequestSpacingMs = 50;
    t.keepaliveIntervalMs = 150;
    t.natTestWaitMs = 50;
    return t;
}

void UseLoopbackOnly() {
    Sock_SetBindAddress("127.0.0.1");
    Sock_SetLocalAddressOverride("");
    NatClient_SetTimings(FastTimings());
    RudpTimings r;
    r.probeQuietMs = 300;
    r.probeSpacingMs = 50;
    r.mtuProbeSpacingMs = 20;
    Rudp_SetTimings(r);
}

namespace {
std::mutex g_eventsLock;
std::vector<LinkEvent> g_events;

void onUp(int slotId) {
    std::lock_guard<std::mutex> guard(g_eventsLock);
    g_events.push_back({slotId, 0});
}

void onDown(int slotId, int reason) {
    std::lock_guard<std::mutex> guard(g_eventsLock);
    g_events.push_back({slotId, reason});
}
} // namespace

PeerCallbacks LinkEvents::Callbacks() {
    PeerCallbacks c{};
    c.onLinkUp = onUp;
    c.onLinkDown = onDown;
    return c;
}

void LinkEvents::Clear() {
    std::lock_guard<std::mutex> guard(g_eventsLock);
    g_events.clear();
}

std::vector<LinkEvent> LinkEvents::All() {
    std::lock_guard<std::mutex> guard(g_eventsLock);
    return g_events;
}

// Slot 0 matches an event of any slot, and reason 0 asks for a link that came up. All returns a
// copy, so the loop runs without the lock.
bool LinkEvents::Has(int slotId, int reason) {
    for (const auto& e : All())
        if ((slotId == 0 || e.slotId == slotId) && e.reason == reason)
            return true;
    return false;
}

DevicePeerProcess::DevicePeerProcess(const std::string& serverIp, int serverPort, const std::string& ownId,
                                     int version) {
    // The argument array points into these strings, so they must stay alive until posix_spawn has
    // returned.
    std::string port = std::to_string(serverPort), ver = std::to_string(version);
    std::string program = P2P_DEVICE_PEER_PATH;
    char* argv[] = {program.data(), const_cast<char*>(serverIp.c_str()),
                    port.data(),    const_cast<char*>(ownId.c_str()),
                    ver.data(),     nullptr};
    posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ);
}

DevicePeerProcess::~DevicePeerProcess() {
    Kill();
}

void DevicePeerProcess::Kill() {
    if (m_pid > 0) {
        // SIGKILL leaves the child no chance to say goodbye, so the other end has to notice the
        // loss by itself. waitpid then reaps the child, and the zeroed pid turns a second call,
        // such as the destructor's, into a no-op.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
}
