#pragma once
// The rendezvous client of the peer-to-peer client: finds its rendezvous server, learns its public
// address and NAT type, registers its id, answers device queries and drives up to 100 peer link
// slots (hole punching, relay and keepalive). All state is one global record.
#include <cstdint>

struct PeerCallbacks {
    void (*onLinkUp)(int slotId);
    // 1 refused by the server, 2 link lost, 3 connect attempt timed out, 4 peer closed, 5 no reliable stream
    void (*onLinkDown)(int slotId, int reason);
    int (*onData)(int slotId, const void* data, int length);
    int (*onTypedData)(int slotId, int type, const void* data, int length);
    int (*onChannelData)(int slotId, int channel, int type, const void* data, int length); // < 0: retry later
    int (*onQuery)(int slotId, const char* text1, const char* text2);
    void (*onQueryResult)(int slotId, int answer);
    void (*onDeviceAnswer)(const char* deviceId, int online, const char* addressText, const void* data, int dataLength);
    void (*onSocketHandover)(int socket, const char* peerIp, int peerPort);
};

struct PeerLinkInfo {
    char peerIp[20];
    int32_t peerPort;
    int32_t route; // 0 punched directly on the first socket, 1 through the relay on the second
    float lossRatio;
    int32_t sendRate;
    int32_t peerNatType;
    int32_t ownNatType;
};

enum LinkDownReason {
    kLinkRefused = 1,
    kLinkLost = 2,
    kLinkTimedOut = 3,
    kLinkClosedByPeer = 4,
    kLinkNoStream = 5,
};

int NatClient_Start(const char* serverHost, int serverPort, const char* ownId, int localPort,
                    const PeerCallbacks* callbacks);
int NatClient_Stop();
int NatClient_IsReady();
int NatClient_QueryDevice(const char* deviceId, int waitSeconds, const int* keepWaiting, void* data, int dataSize,
                          char* addrText, int addrSize);
void NatClient_SetRetryLimit(int limit);
void NatClient_SetAccessKey(const char* key);
int NatClient_SetPayload(const void* data, int length);
int NatClient_RequestDevice(const char* deviceId);
int NatClient_QueryDeviceAt(const char* serverHost, int serverPort, int waitSeconds, const char* deviceId, void* data,
                            int dataSize, char* addrText);
int NatClient_SetServer(const char* host, int port);
int NatClient_GetServerAddress(char* text, int size);
int NatClient_GetNatType();

int NatClient_Connect(const char* peerId, int wait);
int NatClient_ConnectSocket(const char* peerId, char* peerIp, uint16_t* peerPort);
void NatClient_CloseLink(int slotId);
int NatClient_GetLinkInfo(int slotId, PeerLinkInfo* info);
int NatClient_ActiveLinks();

// Waits and intervals of the client; tests shorten them. protocolVersion lets a test client act as an
// older peer (below 36 it makes no reliable streams).
struct NatTimings {
    int mainWaitMs = 2000;        // main loop: wait for one datagram
    int resolveRetryMs = 2000;    // first resolution of the configured server
    int reresolveMs = 60000;      // later resolutions after 10 unanswered registrations
    int registerSpacingMs = 5000; // plus one second per unanswered registration
    int registerPerMissedMs = 1000;
    int requestWaitMs = 1000; // a slot waits this long for the server after a connect request
    int punchWaitMs = 200;
    int punchSpacingMs = 500;
    int relayRequestSpacingMs = 1000;
    int keepaliveIntervalMs = 5000;
    int natTestWaitMs = 100;
    int keyAnswerWindowS = 10;
    int protocolVersion = 40;
};
void NatClient_SetTimings(const NatTimings& timings);
