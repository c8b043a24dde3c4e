// Helpers of the SCT tests: loopback UDP sockets, raw datagrams, connected socket pairs.
#pragma once

#include "vantor/Sct.h"

#include <netinet/in.h>

#include <functional>
#include <initializer_list>
#include <stdint.h>
#include <vector>

namespace sctkit {

// A UDP socket bound to 127.0.0.1 on a free port.
int openUdp(uint16_t* port = nullptr);
sockaddr_in loopback(uint16_t port);
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
int stateOf(int id);

// Big-endian words, as SCT puts them on the wire.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values);
uint32_t wordAt(const std::vector<uint8_t>& bytes, int index);

struct Datagram {
    std::vector<uint8_t> bytes;
    sockaddr_in from{};
};
bool receive(int fd, Datagram& d, int timeoutMs);
// Waits for a control packet of the given type, skipping everything else.
bool receiveControl(int fd, uint32_t type, Datagram& d, int timeoutMs);
// Waits for a data packet, skipping control packets.
bool receiveData(int fd, Datagram& d, int timeoutMs);
void sendTo(int fd, const sockaddr_in& to, const std::vector<uint8_t>& bytes);

constexpr int32_t kRawId = 4242; // the socket id a raw peer claims

// A handshake packet, as either side sends it (address word: 127.0.0.1).
std::vector<uint8_t> handshake(uint32_t dst, uint32_t version, uint32_t isn, uint32_t mss, uint32_t flow,
                               int32_t reqType, uint32_t socketId, uint32_t cookie);

// Connects the raw UDP socket to an SCT listener by hand (first request, cookie, second request)
// under the given socket id, offering a flow window of flow packets; the id of the socket the
// listener made, or 0 without a final reply. Both directions start at the ISN 1000 + socketId.
int32_t connectByHand(int raw, uint16_t listenerPort, uint32_t socketId, int timeoutMs = 2000, uint32_t flow = 1000);
// A UDP socket bound to the given loopback address (127.x.y.z) on a free port, with the
// system's default buffers.
int openPlainUdp(const char* address = "127.0.0.1", uint16_t* port = nullptr);

// An SCT socket on udp connected to a raw UDP socket that played the listener by hand.
struct RawLink {
    int id = 0;
    int32_t isn = 0;
    sockaddr_in sctAddr{};
};
// Checks the requests on the way (gtest assertions) and returns whether the link is up.
bool connectToRawListener(int raw, uint16_t rawPort, int udp, RawLink& link);

// Two SCT sockets connected over two UDP sockets; the client connects to connectPort (the
// server's own port, or a relay in front of it).
struct Pair {
    int udpClient = -1, udpServer = -1;
    uint16_t clientPort = 0, serverPort = 0;
    int listener = 0, client = 0, server = 0;
};
bool openServer(Pair& p, int backlog = 5);
bool connectClient(Pair& p, uint16_t connectPort, int sendWindowPackets = 0);
bool connectPair(Pair& p, int sendWindowPackets = 0);
// Closes the SCT sockets, stops the SCT instance and closes the UDP sockets.
void closePair(Pair& p);

} // namespace sctkit
