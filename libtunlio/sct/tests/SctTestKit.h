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
