#pragma once
// The entry points of the adapter's peer-to-peer client: start, readiness, device queries, local
// port forwards, LAN search and stop.
#include "PortForwarder.h"

// Starts the client once: a second call while it runs changes nothing.
void P2P_Start(const char* serverHost, int serverPort, const char* accessKey);
int P2P_IsReady();
int P2P_QueryDevice(const char* deviceId);
int P2P_QueryDeviceEx(const char* deviceId, void* data, int dataSize, char* addrText, int addrSize);
int P2P_AddLocalForward(const char* deviceId, int devicePort, int localPort);
int P2P_Stop();
// Multicast search for devices on the LAN: lines "uuid=<id>,ip=<address>\n"; the number of devices.
int P2P_SearchLan(char* text, unsigned size);
