/*
 * Keeps a client registered with a server over one UDP socket. Start binds it and launches the
 * main thread, which looks the server up and then alternates one sending step (mainTurn) with one
 * receive (dispatchMain). Progress through server list, probes, NAT type, registration and payload
 * is read from the shared Nat() state, so clearing its fields sends the loop back to an earlier
 * step. That state is changed by the loop under its lock, which is released for look-ups, NAT
 * tests and receives. Blocking device queries run on the caller's thread with their own socket.
 */
#include "NatClient.h"

#include "Md5Digest.h"
#include "NatClientState.h"
#include "NatTypeDetector.h"
#include "P2pSocket.h"
#include "P2pTime.h"
#include "PeerLinkSlot.h"
#include "RudpStream.h"
#include "TeaCipher.h"
#include "WireBytes.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kProtocolVersion = 40;
constexpr int kMaxDatagram = 2048;

using Lock = NatLock;

int64_t msToUs(int ms) {
    return int64_t(ms) * 1000;
}

// Drops the message silently while there is no socket or no server address; a zero port marks the
// address as not yet known.
void sendToServer(const uint8_t* message, int length) {
    NatState& n = Nat();
    if (n.mainSocket > 0 && n.serverInUse.sin_port != 0)
        Nat_Send(n.mainSocket, message, length, n.serverInUse);
}

// Sends mainTurn back to its first step: with serverCount at 0 it asks for the server list again,
// and natType 0 lets the type be decided anew. Callers hold the lock.
void clearDiscovery() {
    NatState& n = Nat();
    n.serverCount = 0;
    memset(n.servers, 0, sizeof n.servers);
    n.probeAnswers = 0;
    n.natType = 0;
    n.ownPublicList[0] = '\0';
}

// Looks the configured server up (a name look-up may wait, so the lock is taken only to read the
// setting and to take the answer). Returns true when the address was taken.
bool resolveServer() {
    NatState& n = Nat();
    char host[sizeof n.serverHost];
    uint16_t port;
    {
        Lock guard(n.lock);
        memcpy(host, n.serverHost, sizeof host);
        port = n.serverPort;
        // Stamped before the look-up, so that failed look-ups are also spaced by reresolveMs.
        n.lastResolve = P2pTime_NowMicros();
    }
    sockaddr_in a{};
    if (!Sock_Resolve(host, port, &a))
        return false;
    Lock guard(n.lock);
    n.configuredServer = a;
    // The configured server is used until a probe answer picks one from the list.
    n.serverInUse = a;
    clearDiscovery();
    return true;
}

// Lock held. A new look-up is due after 10 unanswered registrations, at most once per interval.
bool resolveDue() {
    // Only a registration answer, SetServer or Start sets missed back to 0, so while the server
    // stays silent the look-up repeats at each interval.
    const NatState& n = Nat();
    return n.missed >= 10 && P2pTime_NowMicros() - n.lastResolve >= msToUs(n.timings.reresolveMs);
}

void sendServerListRequest() {
    uint8_t m[12] = {};
    Nat_PutHeader(m, kMsgServerListRequest);
    PutLe32(m + 4, uint32_t(P2pTime_NowSeconds()));
    PutLe16(m + 8, 1);
    PutLe16(m + 10, kMaxServers);
    sendToServer(m, sizeof m);
}

// The sending time travels in the probe and is read back from the answer, so no send time has to
// be kept for each server.
void sendProbe(const ServerEntry& e) {
    uint8_t m[12] = {};
    Nat_PutHeader(m, kMsgProbe);
    int64_t s = 0, us = 0;
    P2pTime_Now(&s, &us);
    PutLe32(m + 4, uint32_t(s));
    PutLe32(m + 8, uint32_t(us));
    const sockaddr_in to = Sock_Address(e.ip, e.port);
    Nat_Send(Nat().mainSocket, m, sizeof m, to);
}

void sendRegistration() {
    NatState& n = Nat();
    uint8_t m[20 + kIdSize + 8] = {};
    Nat_PutHeader(m, kMsgRegister);
    PutLe32(m + 4, uint32_t(P2pTime_NowSeconds()));
    PutLe32(m + 8, uint32_t(n.timings.protocolVersion));
    PutLe32(m + 12, uint32_t(n.natType.load()));
    // The terminating NUL is counted and enciphered with the id; the 8 spare bytes of the buffer
    // leave room for padding to a whole cipher block.
    const int idLength = int(strnlen(n.ownId, kIdSize - 1)) + 1;
    memcpy(m + 20, n.ownId, size_t(idLength));
    // The first 16 bytes of the message are the cipher key, so header, time, version and NAT type
    // must be in place before this call. The enciphered length is stored behind them and does not
    // alter the key.
    const int enciphered = Tea_Encipher(m + 20, idLength, m);
    PutLe32(m + 16, uint32_t(enciphered));
    sendToServer(m, 20 + enciphered);
}

void sendKeyRegistration() {
    NatState& n = Nat();
    uint8_t m[48 + kIdSize] = {};
    Nat_PutHeader(m, kMsgKeyRegister);
    PutLe32(m + 4, uint32_t(P2pTime_NowSeconds()));
    // These two random values are part of the 16 key bytes, so the enciphered access key differs
    // between registrations made in the same second.
    PutLe32(m + 8, uint32_t(P2pTime_RandomInRange(0, 32767)));
    PutLe32(m + 12, uint32_t(P2pTime_RandomInRange(0, 32767)));
    memcpy(m + 16, n.accessKey, sizeof n.accessKey);
    Tea_Encipher(m + 16, 32, m);
    const int idLength = int(strnlen(n.ownId, kIdSize - 1));
    // The id follows the 32 enciphered bytes in the clear, and is written after the encipherment
    // because it is not part of it.
    memcpy(m + 48, n.ownId, size_t(idLength));
    m[48 + idLength] = 0;
    sendToServer(m, 49 + idLength);
}

void sendPayload() {
    NatState& n = Nat();
    std::vector<uint8_t> m(size_t(108 + n.payloadLength), 0);
    Nat_PutHeader(m.data(), kMsgPayload);
    Text_CopyBounded(reinterpret_cast<char*>(m.data() + 4), kIdSize, "%s", n.ownId);
    PutLe32(m.data() + 104, uint32_t(n.payloadLength));
    memcpy(m.data() + 108, n.payload, size_t(n.payloadLength));
    sendToServer(m.data(), int(m.size()));
}

// Registers under the own id, with the access key when one is set; spaced by (5 + missed) seconds.
void registerTurn() {
    NatState& n = Nat();
    const int64_t now = P2pTime_NowMicros();
    const bool keyed = n.accessKey[0] != '\0';
    // Each kind of registration has its own clock, so a first access key is not held back by a
    // plain registration sent just before.
    int64_t& last = keyed ? n.lastKeyRegistration : n.lastRegistration;
    // After a refusal nothing more is sent with this key; NatClient_SetAccessKey clears the flag.
    if (keyed && n.refused)
        return;
    // missed already counts the previous sending. With 5 s and 1 s per miss, the second
    // registration follows 6 s after the first and the third 7 s after that, until an answer
    // resets the count.
    const int64_t spacing = msToUs(n.timings.registerSpacingMs + n.missed * n.timings.registerPerMissedMs);
    if (last != 0 && now - last < spacing)
        return;
    if (keyed)
        sendKeyRegistration();
    else
        sendRegistration();
    last = now;
    ++n.missed;
}

// Lock held. One step of the main loop; true when the NAT type test of the plan is to run.
bool mainTurn(NatTestPlan* plan) {
    NatState& n = Nat();
    const int64_t now = P2pTime_NowMicros();
    // Repeated on every turn until a list arrives; the receive wait in mainThread sets the pace.
    if (n.serverCount == 0) {
        sendServerListRequest();
    } else if (n.probeAnswers >= 2 && n.natType == 0) {
        const int decided = NatType_Plan(plan);
        // Zero means the plan alone could not settle the type, so the caller must run the test
        // after releasing the lock.
        if (!decided)
            return true;
        // With fewer than two probe answers this branch is passed over, and registration goes
        // ahead with the type still open.
        n.natType = decided;
    } else if (n.ownId[0] && n.lastRegistrationAnswer != 0 &&
               P2pTime_NowSeconds() - n.lastRegistrationAnswer < n.interval) {
        // While registered, an unacknowledged payload is sent again every 2 s. An acknowledgement
        // silences it for 1200 s (20 minutes), after which it is sent afresh.
        if (n.payloadLength > 0 && (n.payloadAckTime == 0 || now - n.payloadAckTime >= 1200 * 1000000LL) &&
            now - n.lastPayload >= 2000000) {
            sendPayload();
            n.lastPayload = now;
        }
    } else if (n.ownId[0]) {
        registerTurn();
    }
    return false;
}

// Lock held. Takes the tested NAT type unless the discovery started over meanwhile.
void takeNatType(const NatTestPlan& plan, int type) {
    NatState& n = Nat();
    // A changed server count or server means that the result belongs to an earlier discovery; a
    // type set in the meantime is also kept.
    if (n.natType == 0 && n.serverCount == plan.serverCount && Sock_SameAddress(n.serverInUse, plan.serverInUse))
        n.natType = type;
}

void onServerList(uint8_t* m, int length) {
    NatState& n = Nat();
    if (length < 20)
        return;
    const int textLength = length - 20;
    // Zeroed spare bytes behind the text hold the terminator written below, whatever the message
    // contained.
    std::vector<uint8_t> text(size_t(textLength) + 16, 0);
    memcpy(text.data(), m + 20, size_t(textLength));
    const uint32_t enciphered = GetLe32(m + 16);
    if (enciphered != 0) {
        // Only whole blocks that arrived are deciphered; the rest of a short message stays as it is.
        const int n8 = int(std::min<uint32_t>(enciphered, uint32_t(textLength)));
        Tea_Decipher(text.data(), n8, m);
    }
    text[size_t(textLength)] = 0;
    char* lines[kMaxServers + 1];
    const int count = Text_Split(reinterpret_cast<char*>(text.data()), lines, kMaxServers + 1, '\n');
    memset(n.servers, 0, sizeof n.servers);
    n.serverCount = 0;
    for (int i = 0; i < count && n.serverCount < kMaxServers; ++i) {
        char ip[16] = {};
        unsigned port = 0;
        if (sscanf(lines[i], "%15[0-9,.]:%u", ip, &port) != 2 || port == 0 || port > 65535)
            continue;
        ServerEntry& e = n.servers[n.serverCount++];
        Text_CopyBounded(e.ip, sizeof e.ip, "%s", ip);
        e.port = uint16_t(port);
        sendProbe(e);
    }
    n.serverListTime = P2pTime_NowMicros();
}

void addOwnPublicAddress(const char* ip) {
    NatState& n = Nat();
    char item[20];
    snprintf(item, sizeof item, "%s,", ip);
    char* found = strstr(n.ownPublicList, item);
    if (found && (found == n.ownPublicList || found[-1] == ','))
        return;
    // An item that does not fit with its NUL is left out whole, so the list never ends in a cut
    // address.
    if (strlen(n.ownPublicList) + strlen(item) < sizeof n.ownPublicList)
        strcat(n.ownPublicList, item);
}

void onProbeAnswer(const uint8_t* m, int length, const sockaddr_in& from) {
    NatState& n = Nat();
    if (length < 32)
        return;
    char reportedIp[16];
    Text_FromField(reportedIp, sizeof reportedIp, reinterpret_cast<const char*>(m + 4), 16);
    const int reportedPort = int(GetLe16(m + 20));
    const int64_t sentS = GetLe32(m + 24), sentUs = GetLe32(m + 28);
    int64_t nowS = 0, nowUs = 0;
    P2pTime_Now(&nowS, &nowUs);
    // Round-trip time in microseconds: sent at 100 s 900000, answered at 101 s 100000 gives
    // 1000000 - 800000 = 200000. The microsecond difference may be negative, as here.
    int64_t delay = (nowS - sentS) * 1000000 + (nowUs - sentUs);
    // A missing sending time, or a clock set back since, counts as no delay.
    if (sentS == 0 || delay < 0)
        delay = 0;
    // If the server saw one of this machine's own addresses, no address translation lies between
    // them, so type 1 is settled without a test.
    if (n.natType <= 0 && Sock_IsLocalAddress(reportedIp))
        n.natType = 1;
    for (int i = 0; i < n.serverCount; ++i) {
        ServerEntry& e = n.servers[i];
        if (!Sock_SameAddress(Sock_Address(e.ip, e.port), from))
            continue;
        Text_CopyBounded(e.ownIp, sizeof e.ownIp, "%s", reportedIp);
        e.ownPort = uint16_t(reportedPort);
        e.delay = int32_t(std::min<int64_t>(delay, INT32_MAX));
        addOwnPublicAddress(reportedIp);
        // The first server to answer becomes the one in use; later answers only fill in their
        // entries and raise the count.
        if (n.probeAnswers == 0) {
            n.serverInUse = Sock_Address(e.ip, e.port);
            // Without a configured id, one is made from the public address, delay and time. It is
            // then kept, because later answers find ownId set.
            if (!n.ownId[0]) {
                char text[64];
                snprintf(text, sizeof text, "%s:%d:%d:%d", reportedIp, reportedPort, int(e.delay), int(nowS));
                char digest[33];
                Md5_DigestText(text, strlen(text), digest);
                Text_CopyBounded(n.ownId, sizeof n.ownId, "%s", digest);
            }
        }
        ++n.probeAnswers;
    }
}

void takeRegistrationAnswer(uint32_t interval) {
    NatState& n = Nat();
    // An interval outside 1 to 120 s is ignored and the previous one stays in force.
    if (interval >= 1 && interval <= 120)
        n.interval = int(interval);
    const int64_t now = P2pTime_NowSeconds();
    // After a long gap the payload is treated as unacknowledged and sent again: with an interval
    // of 30, when more than 60 s lie between two answers. This must compare with the old answer
    // time, before it is overwritten.
    if (n.lastRegistrationAnswer != 0 && now - n.lastRegistrationAnswer > n.interval + 30)
        n.payloadAckTime = 0;
    n.lastRegistrationAnswer = now;
    n.missed = 0;
}

void onKeyAnswer(uint8_t* m, int length) {
    NatState& n = Nat();
    if (length < 48)
        return;
    if (GetLe32(m + 4) == 0) {
        n.refused = true;
        return;
    }
    // Answers stamped ahead of the local clock, or older than the window, are ignored, so the two
    // clocks have to agree closely.
    const int64_t age = P2pTime_NowSeconds() - int64_t(GetLe32(m + 12));
    if (age < 0 || age > n.timings.keyAnswerWindowS)
        return;
    uint8_t key[32];
    memcpy(key, m + 16, sizeof key);
    // As in sendKeyRegistration, the first 16 bytes of the message are the cipher key; the answer
    // counts only if it yields our own access key.
    Tea_Decipher(key, 32, m);
    if (memcmp(key, n.accessKey, sizeof key) != 0)
        return;
    takeRegistrationAnswer(GetLe32(m + 8));
}

void onDeviceAnswer(const uint8_t* m, int length) {
    if (length < 148 || !Nat().callbacks.onDeviceAnswer)
        return;
    char id[kIdSize], address[37];
    Text_FromField(id, sizeof id, reinterpret_cast<const char*>(m + 4), kIdSize);
    Text_FromField(address, sizeof address, reinterpret_cast<const char*>(m + 108), 36);
    const uint32_t dataLength = GetLe32(m + 144);
    // A length beyond the bytes received drops the whole answer, so the callback never reads past
    // the datagram.
    if (dataLength > uint32_t(length - 148))
        return;
    // Runs on the main thread with the lock held: registration and all other users of the lock
    // wait until the callback returns.
    Nat().callbacks.onDeviceAnswer(id, int(GetLe32(m + 104)), address, m + 148, int(dataLength));
}

// Handles one datagram of the main socket; server messages count only from the expected server.
void dispatchMain(uint8_t* m, int length, const sockaddr_in& from) {
    NatState& n = Nat();
    const int type = Nat_Type(m, length);
    if (type == kMsgServerList) {
        // The configured server stays acceptable after a probe answer has moved serverInUse to
        // another one.
        if (Sock_SameAddress(from, n.configuredServer) || Nat_IsServerInUse(from))
            onServerList(m, length);
        return;
    }
    if (type == kMsgProbeAnswer) {
        // Probe answers are checked against the list instead, since they are what decides which
        // server is in use.
        if (Nat_IsListedServer(from))
            onProbeAnswer(m, length, from);
        return;
    }
    if (!Nat_IsServerInUse(from))
        return;
    switch (type) {
    case kMsgRegisterAnswer:
    case kMsgRegisterAnswer2:
        if (length >= 8)
            takeRegistrationAnswer(GetLe32(m + 4));
        break;
    case kMsgKeyAnswer:
        onKeyAnswer(m, length);
        break;
    case kMsgPayloadAck:
        n.payloadAckTime = P2pTime_NowMicros();
        break;
    case kMsgOwnId:
        // The server may assign a new id; later registrations and payloads carry it.
        if (length > 4)
            Text_FromField(n.ownId, sizeof n.ownId, reinterpret_cast<const char*>(m + 4),
                           size_t(std::min(length - 4, kIdSize)));
        break;
    case kMsgDeviceAnswer:
        onDeviceAnswer(m, length);
        break;
    case kMsgConnectRequest:
    case kMsgRequestState:
        PeerLink_OnServerMessage(m, length);
        break;
    default:
        break;
    }
}

void mainThread() {
    NatState& n = Nat();
    while (n.running) {
        if (resolveServer())
            break;
        // Waits in 20 ms slices so that NatClient_Stop is noticed soon, even with a long retry
        // time.
        for (int waited = 0; waited < n.timings.resolveRetryMs && n.running; waited += 20)
            P2pTime_PreciseWait(20000);
    }
    std::vector<uint8_t> buffer(kMaxDatagram);
    auto plan = std::make_unique<NatTestPlan>();
    while (n.running) {
        bool resolve, detect;
        {
            Lock guard(n.lock);
            resolve = resolveDue();
        }
        if (resolve)
            resolveServer();
        {
            Lock guard(n.lock);
            detect = mainTurn(plan.get());
        }
        if (detect) {
            // The test runs without the lock so that other callers are not held up; takeNatType
            // then checks that the result still applies.
            const int type = NatType_Run(*plan);
            Lock guard(n.lock);
            takeNatType(*plan, type);
        }
        sockaddr_in from{};
        // This wait also paces the loop: a quiet socket lets mainTurn run about once per
        // mainWaitMs, while each incoming datagram brings on the next turn sooner.
        const int got =
            Sock_ReceiveFrom(n.mainSocket, buffer.data(), int(buffer.size()), &from, msToUs(n.timings.mainWaitMs));
        if (got > 0) {
            Lock guard(n.lock);
            dispatchMain(buffer.data(), got, from);
        }
    }
}

// Sends a device query from a fresh socket and waits for the answer of that server alone.
int queryFrom(const sockaddr_in& server, const char* deviceId, int waitSeconds, const int* keepWaiting,
              std::vector<uint8_t>& answer) {
    int s = Sock_BindUdp(0);
    if (!s)
        return -2;
    uint8_t m[104] = {};
    Nat_PutHeader(m, kMsgDeviceQuery);
    Text_CopyBounded(reinterpret_cast<char*>(m + 4), kIdSize, "%s", deviceId);
    Sock_SendDatagram(s, m, sizeof m, &server);
    answer.assign(1500, 0);
    int got = 0;
    // Ten rounds of at most 100 ms per second, so 3 s gives 30 rounds. The query is sent once
    // only, and a datagram from another sender uses up its round.
    for (int i = 0; i < waitSeconds * 10 && got <= 0; ++i) {
        if (keepWaiting && *keepWaiting == 0)
            break;
        sockaddr_in from{};
        const int r = Sock_ReceiveFrom(s, answer.data(), int(answer.size()), &from, 100000);
        // A failing receive may return at once; the pause keeps the round at its length.
        if (r < 0)
            P2pTime_PreciseWait(100000);
        else if (r > 0 && Sock_SameAddress(from, server))
            got = r;
    }
    Sock_Close(&s);
    answer.resize(size_t(std::max(got, 0)));
    // Results: -2 no socket, -1 no usable answer, 0 when the answer's state field is zero, 1
    // otherwise. For 0 and 1 the answer holds at least 148 bytes, which the helpers below rely on.
    if (Nat_Type(answer.data(), got) != kMsgDeviceAnswer || got < 148)
        return -1;
    return GetLe32(answer.data() + 104) == 0 ? 0 : 1;
}

// The device's payload length when it fits the answer and the caller's buffer, else -1.
int answerPayload(const std::vector<uint8_t>& answer, int dataSize) {
    const uint32_t d = GetLe32(answer.data() + 144);
    if (d == 0 || d > uint32_t(dataSize) || d > answer.size() - 148)
        return -1;
    return int(d);
}

void answerAddress(const std::vector<uint8_t>& answer, char* addrText, int addrSize) {
    if (!addrText || addrSize <= 0)
        return;
    char field[37];
    Text_FromField(field, sizeof field, reinterpret_cast<const char*>(answer.data() + 108), 36);
    char ip[16] = {};
    unsigned port = 0;
    if (sscanf(field, "%15[0-9,.]:%u", ip, &port) >= 1)
        Text_CopyBounded(addrText, size_t(addrSize), "%s", ip);
}

} // namespace

int NatClient_Start(const char* serverHost, int serverPort, const char* ownId, int localPort,
                    const PeerCallbacks* callbacks) {
    NatState& n = Nat();
    Lock guard(n.lock);
    if (n.running)
        return 1; // already started: the running client is kept as it is
    // Timings set before the start are carried through the reset, so NatClient_SetTimings may be
    // called first.
    const NatTimings timings = n.timings;
    PeerLink_ResetAll();
    n.mainSocket = 0;
    n.lastRegistrationAnswer = 0;
    n.missed = 0;
    memset(n.ownId, 0, sizeof n.ownId);
    memset(&n.serverInUse, 0, sizeof n.serverInUse);
    memset(&n.configuredServer, 0, sizeof n.configuredServer);
    n.lastResolve = 0;
    clearDiscovery();
    n.serverListTime = 0;
    memset(n.accessKey, 0, sizeof n.accessKey);
    n.refused = false;
    n.payloadLength = 0;
    n.payloadAckTime = 0;
    n.retryLimit = 0;
    n.lastKeyRegistration = n.lastRegistration = n.lastPayload = 0;
    n.callbacks = PeerCallbacks{};
    n.timings = timings;
    P2pTime_Seed();
    Text_CopyBounded(n.serverHost, sizeof n.serverHost, "%s", serverHost);
    n.serverPort = uint16_t(serverPort);
    if (ownId)
        Text_CopyBounded(n.ownId, sizeof n.ownId, "%s", ownId);
    n.linkCounter = P2pTime_RandomInRange(1, 65534);
    n.interval = 30;
    // A given localPort is tried up to 100 times; with 0, each try draws another port from 1000 to
    // 19999.
    for (int i = 0; i < 100 && !n.mainSocket; ++i)
        n.mainSocket = Sock_BindUdp(localPort ? localPort : P2pTime_RandomInRange(1000, 19999));
    if (!n.mainSocket)
        return 0;
    n.localPort = uint16_t(Sock_LocalPort(n.mainSocket));
    if (callbacks)
        n.callbacks = *callbacks;
    // Must be set before the thread starts, or its loops would end at once. The thread then waits
    // for the lock until this function returns.
    n.running = true;
    n.mainThread = std::thread(mainThread);
    return 1;
}

int NatClient_Stop() {
    NatState& n = Nat();
    // The exchange lets a single caller do the teardown; others return at once, possibly before it
    // is finished.
    if (!n.running.exchange(false))
        return 1;
    PeerLink_StopAll();
    // Joined without the lock, which the main thread needs to finish its turn. For the same reason
    // this must not be called from a callback on the main thread, which would wait for itself.
    if (n.mainThread.joinable())
        n.mainThread.join();
    {
        Lock guard(n.lock);
        // Closed only after the join, because the main thread receives on this socket.
        Sock_Close(&n.mainSocket);
    }
    Rudp_Shutdown();
    return 1;
}

int NatClient_IsReady() {
    NatState& n = Nat();
    if (n.mainSocket <= 0)
        return -1;
    if (n.refused)
        return -2;
    return Nat_Registered() ? 1 : 0;
}

int NatClient_GetNatType() {
    return Nat().natType;
}

int NatClient_QueryDevice(const char* deviceId, int waitSeconds, const int* keepWaiting, void* data, int dataSize,
                          char* addrText, int addrSize) {
    if (!deviceId)
        return -1;
    sockaddr_in server;
    {
        // The address is copied so that the wait, which can last seconds, does not hold the lock.
        Lock guard(Nat().lock);
        server = Nat().serverInUse;
    }
    std::vector<uint8_t> answer;
    const int r = queryFrom(server, deviceId, waitSeconds, keepWaiting, answer);
    if (r != 1)
        return r;
    // A payload that is empty or too large for the buffer is not copied, yet the result is still
    // 1; the caller is not told its length.
    const int d = answerPayload(answer, dataSize);
    if (d > 0 && data)
        memcpy(data, answer.data() + 148, size_t(d));
    answerAddress(answer, addrText, addrSize);
    return 1;
}

int NatClient_QueryDeviceAt(const char* serverHost, int serverPort, int waitSeconds, const char* deviceId, void* data,
                            int dataSize, char* addrText) {
    sockaddr_in server{};
    if (!serverHost || !deviceId || !Sock_Resolve(serverHost, serverPort, &server))
        return -3;
    std::vector<uint8_t> answer;
    const int r = queryFrom(server, deviceId, waitSeconds, nullptr, answer);
    // The codes of queryFrom are shifted here, because 0 and above give the payload length: -3 no
    // address or socket, -2 no answer, -1 state zero.
    if (r == -2)
        return -3;
    if (r == -1)
        return -2;
    if (r == 0)
        return -1;
    // addrText must hold 16 bytes, as no size is passed in.
    answerAddress(answer, addrText, 16);
    const int d = answerPayload(answer, dataSize);
    if (d <= 0 || !data)
        return 0;
    memcpy(data, answer.data() + 148, size_t(d));
    return d;
}

void NatClient_SetRetryLimit(int limit) {
    Lock guard(Nat().lock);
    Nat().retryLimit = limit;
}

void NatClient_SetAccessKey(const char* key) {
    NatState& n = Nat();
    Lock guard(n.lock);
    char previous[sizeof n.accessKey];
    memcpy(previous, n.accessKey, sizeof previous);
    // Cleared in full because bytes behind the text are also enciphered, sent and compared. A null
    // key leaves it empty, which means plain registration.
    memset(n.accessKey, 0, sizeof n.accessKey);
    if (key)
        Text_CopyBounded(n.accessKey, sizeof n.accessKey, "%s", key);
    n.refused = false;
    // A registration made under another key (or none) does not stand for this one: register again at
    // once instead of waiting out the server's interval.
    if (memcmp(previous, n.accessKey, sizeof previous) != 0) {
        n.lastRegistrationAnswer = 0;
        n.lastKeyRegistration = 0;
    }
}

int NatClient_SetPayload(const void* data, int length) {
    NatState& n = Nat();
    if (!data || length < 1 || length > int(sizeof n.payload))
        return 0;
    Lock guard(n.lock);
    memcpy(n.payload, data, size_t(length));
    n.payloadLength = length;
    // Marks the new payload as unacknowledged, so mainTurn sends it once registered, even if the
    // previous one was acknowledged.
    n.payloadAckTime = 0;
    return 1;
}

int NatClient_RequestDevice(const char* deviceId) {
    NatState& n = Nat();
    Lock guard(n.lock);
    if (n.mainSocket <= 0)
        return -1;
    if (!deviceId)
        return -2;
    if (!Nat_Registered())
        return 0;
    uint8_t m[104] = {};
    Nat_PutHeader(m, kMsgDeviceQuery);
    Text_CopyBounded(reinterpret_cast<char*>(m + 4), kIdSize, "%s", deviceId);
    // Does not wait: 1 only means that the request was handed over, and an answer arrives through
    // the onDeviceAnswer callback.
    sendToServer(m, sizeof m);
    return 1;
}

int NatClient_SetServer(const char* host, int port) {
    NatState& n = Nat();
    {
        Lock guard(n.lock);
        Text_CopyBounded(n.serverHost, sizeof n.serverHost, "%s", host);
        n.serverPort = uint16_t(port);
        n.lastRegistrationAnswer = 0;
        n.missed = 0;
    }
    // Called after the lock is released, since the look-up may wait. If it fails, the old address
    // stays in use and the new host is tried again once 10 registrations go unanswered.
    resolveServer();
    return 0;
}

int NatClient_GetServerAddress(char* text, int size) {
    NatState& n = Nat();
    Lock guard(n.lock);
    if (!Nat_Registered() || !text || size <= 0)
        return -1;
    char ip[16];
    Text_AddressOf(n.serverInUse, ip, sizeof ip);
    snprintf(text, size_t(size), "%s:%d", ip, ntohs(n.serverInUse.sin_port));
    return 0;
}

void NatClient_SetTimings(const NatTimings& timings) {
    Lock guard(Nat().lock);
    // Replaces the whole set; a running client uses the new values from its next turns on.
    Nat().timings = timings;
}
