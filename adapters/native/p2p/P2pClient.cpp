/*
 * Joins the rendezvous client and the port forwarder behind a start and a stop that one lock
 * serializes. Starting passes the forwarder's callbacks to the rendezvous client and then starts
 * the forwarder; stopping clears the flag that keeps queries waiting, then stops the forwarder
 * before the client it works on.
 */
#include "P2pClient.h"

#include "NatClient.h"
#include "P2pTime.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex g_startLock;
bool g_started = false;
int g_keepWaiting = 0; // device queries stop waiting once the client stops
} // namespace

void P2P_Start(const char* serverHost, int serverPort, const char* accessKey) {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_started)
        return;
    P2pTime_Seed();
    // Callbacks not set here stay null, so code that calls them has to test first, as
    // Nat_ReportLinkDown does.
    PeerCallbacks callbacks{};
    callbacks.onLinkDown = Forwarder_OnLinkDown;
    callbacks.onChannelData = Forwarder_OnChannelData;
    NatClient_Start(serverHost, serverPort, nullptr, 0, &callbacks);
    NatClient_SetRetryLimit(5);
    NatClient_SetAccessKey(accessKey);
    Forwarder_Start();
    g_keepWaiting = 1;
    g_started = true;
}

int P2P_IsReady() {
    return NatClient_IsReady();
}

int P2P_QueryDevice(const char* deviceId) {
    return NatClient_QueryDevice(deviceId, 2, &g_keepWaiting, nullptr, 0, nullptr, 0);
}

int P2P_QueryDeviceEx(const char* deviceId, void* data, int dataSize, char* addrText, int addrSize) {
    return NatClient_QueryDevice(deviceId, 2, &g_keepWaiting, data, dataSize, addrText, addrSize);
}

int P2P_AddLocalForward(const char* deviceId, int devicePort, int localPort) {
    return P2P_AddForward(deviceId, "127.0.0.1", devicePort, localPort);
}

int P2P_Stop() {
    std::lock_guard<std::mutex> guard(g_startLock);
    g_keepWaiting = 0;
    Forwarder_Stop();
    NatClient_Stop();
    g_started = false;
    return 1;
}
