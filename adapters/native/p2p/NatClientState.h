#pragma once
// The rendezvous client's global record, its peer link slots and the helpers its parts share.
#include "LinkData.h"
#include "NatClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <thread>

constexpr uint16_t kNatMagic = 0x2012;
constexpr int kMaxServers = 50;
constexpr int kMaxSlots = 100;
constexpr int kIdSize = 100;

enum NatMessage : uint16_t {
    kMsgProbe = 1000,
    kMsgProbeAnswer = 1001,
    kMsgRegisterAnswer = 1003,
    kMsgConnectRequest = 1004,
    kMsgRequestState = 1005,
    kMsgOwnId = 1007,
    kMsgPayload = 1008,
    kMsgPayloadAck = 1009,
    kMsgDeviceQuery = 1010,
    kMsgDeviceAnswer = 1011,
    kMsgKeyRegister = 1012,
    kMsgKeyAnswer = 1013,
    kMsgNatTest = 1018,
    kMsgRegister = 1021,
    kMsgRegisterAnswer2 = 1022,
    kMsgPunch = 2000,
    kMsgPunchAnswer = 2001,
    kMsgKeepalive = 2002,
    kMsgLinkMessage = 2003,
    kMsgClose = 2004,
    kMsgFragment = 2005,
    kMsgFragmentAck = 2006,
    kMsgQuery = 2007,
    kMsgQueryAnswer = 2008,
    kMsgRelayRequest = 3001,
    kMsgRelayAnswer = 3002,
    kMsgServerListRequest = 5001,
    kMsgServerList = 5002,
};

struct ServerEntry {
    char ip[16];
    uint16_t port;
    uint16_t ownPort;
    char ownIp[16];
    int32_t delay;
};

struct PeerLinkSlot {
    int32_t inUse = 0;
    int32_t slotId = 0;
    std::thread thread;
    bool hasThread = false;
    int32_t ownLinkNumber = 0;
    int socketA = 0;
    uint16_t portA = 0;
    uint16_t publicPortA = 0;
    char publicIpA[16] = {};
    int32_t outgoing = 0;
    int32_t requestState = 0;
    int32_t punchAttempts = 0;
    int64_t lastPunch = 0;
    int32_t connected = 0;
    int64_t lastKeepalive = 0;
    int32_t keepaliveSequence = 0;
    int32_t unansweredKeepalives = 0;
    int32_t retries = 0;
    int32_t requestsSent = 0;
    bool awaitingPeer = false; // the server answered; the peer's addresses are awaited
    char peerId[kIdSize] = {};
    int32_t peerLinkNumber = 0;
    char peerPublicIp[16] = {};
    uint16_t peerPublicPort = 0;
    char peerLocalList[100] = {};
    uint16_t peerLocalPort = 0;
    char peerPublicList[100] = {};
    int32_t peerNatType = 0;
    int32_t peerVersion = 0;
    int32_t streamId = 0;
    int socketB = 0;
    int32_t route = 0;
    char relayIp[16] = {};
    uint16_t relayPort = 0;
    uint16_t relayConfirmed = 0;
    int64_t lastRelayRequest = 0;
    sockaddr_in peer{};
    uint8_t mode = 0;
    bool punchedNextPort = false; // the first punch went to the peer's public port + 1 as well
    std::unique_ptr<FragmentSendBuffer> sendFragments;
    std::unique_ptr<FragmentReceiveBuffer> receiveFragments;
    FragmentStats fragmentStats;
    std::shared_ptr<std::mutex> sendLock = std::make_shared<std::mutex>(); // one whole send at a time
};

struct NatState {
    std::atomic<bool> running{false};
    std::thread mainThread;
    uint16_t localPort = 0;
    int mainSocket = 0;
    std::atomic<int64_t> lastRegistrationAnswer{0}; // seconds; 0 never registered
    std::atomic<int> missed{0};
    int interval = 30;
    char ownId[kIdSize] = {};
    char serverHost[100] = {};
    uint16_t serverPort = 0;
    sockaddr_in serverInUse{};
    sockaddr_in configuredServer{};
    int64_t lastResolve = 0; // microseconds
    ServerEntry servers[kMaxServers] = {};
    int serverCount = 0;
    int64_t serverListTime = 0;
    int probeAnswers = 0;
    std::atomic<int> natType{0};
    char ownPublicList[100] = {};
    char accessKey[32] = {};
    std::atomic<bool> refused{false};
    uint8_t payload[1024] = {};
    int payloadLength = 0;
    int64_t payloadAckTime = 0;
    int linkCounter = 0;
    int retryLimit = 0;
    PeerCallbacks callbacks = {};
    PeerLinkSlot slots[kMaxSlots];
    int64_t lastKeyRegistration = 0, lastRegistration = 0, lastPayload = 0; // microseconds
    NatTimings timings;
    // Guards the record against the main thread, the slot threads and callers; never held while
    // waiting, sending or while a callback runs (see NatLock).
    std::recursive_mutex lock;
};

NatState& Nat();

// Writes magic and type at the start of a message.
void Nat_PutHeader(uint8_t* message, uint16_t type);
int Nat_Type(const uint8_t* message, int length);
bool Nat_IsServerInUse(const sockaddr_in& from);
bool Nat_IsListedServer(const sockaddr_in& from);
// True when registered and at most 3 registrations are unanswered.
bool Nat_Registered();
void Nat_ReportLinkDown(int slotId, int reason);
// The socket the live link runs on, and a send from it to the peer (only while connected).
int Nat_RouteSocket(const PeerLinkSlot& s);
int Nat_SendToPeer(PeerLinkSlot& s, const uint8_t* message, int length);

// Holds the client's lock. A datagram sent while a thread holds it waits in that thread's outbox
// and goes out once the thread lets the lock go: a send may wait out a full buffer, and nobody may
// wait for the lock meanwhile.
class NatLock {
public:
    explicit NatLock(std::recursive_mutex& lock);
    ~NatLock();
    NatLock(const NatLock&) = delete;
    NatLock& operator=(const NatLock&) = delete;

private:
    std::recursive_mutex& m_lock;
};

// Sends a datagram: at once when the calling thread does not hold the client's lock, else when it
// lets it go (from the same socket, even if the socket is closed meanwhile). The send's result, or
// the length when the datagram waits in the outbox; -1 when it cannot be sent.
int Nat_Send(int socket, const void* data, int length, const sockaddr_in& to);
// The same to an IPv4 address in dotted form; other texts (a name would need a look-up) are not sent.
int Nat_SendTo(int socket, const void* data, int length, const char* ip, int port);
