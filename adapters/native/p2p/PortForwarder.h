#pragma once
// Local port forwards over peer links: a TCP listener on 127.0.0.1 per forward, one peer link to the
// forward's device, and every accepted TCP connection carried over that link as its own channel.
// A forward without a target port is a SOCKS4 proxy whose clients name the target themselves.
#include "NatClient.h"

#include <cstdint>

struct TrafficRates {
    uint64_t bytesReceived;
    uint64_t bytesSent;
    float receiveRate, sendRate, totalRate;
    float receiveAverage, sendAverage, totalAverage;
    int32_t seconds;
};

// Clears the forwarder and starts its two threads; Forwarder_Stop ends and frees everything.
void Forwarder_Start();
void Forwarder_Stop();
bool Forwarder_Running();
// The handlers the forwarder installs in the rendezvous client.
void Forwarder_OnLinkDown(int slotId, int reason);
int Forwarder_OnChannelData(int slotId, int channel, int type, const void* data, int length);
// How long a forward without a link waits before it asks for one again (30 s; tests shorten it).
void Forwarder_SetRetryInterval(int milliseconds);

int P2P_AddForward(const char* deviceId, const char* targetHost, int targetPort, int localPort);
void P2P_RemoveForward(int localPort);
int P2P_GetForwardState(int localPort, PeerLinkInfo* info);
int P2P_GetForwardTraffic(int localPort, TrafficRates* out);
