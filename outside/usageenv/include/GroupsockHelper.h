// Socket helpers over the usage environment. Sockets are IPv4; every write avoids SIGPIPE.
#pragma once

#include "NetAddress.h"
#include "UsageEnvironment.h"

#include <netinet/in.h>

// Local address that new sockets bind to (INADDR_ANY by default, network order).
extern in_addr_t ReceivingInterfaceAddr;

// A TCP socket bound to port (0: no explicit bind); -1 on failure.
int setupStreamSocket(UsageEnvironment& env, Port port, bool makeNonBlocking = true);
// A UDP socket bound to port on ReceivingInterfaceAddr (0: any port); -1 on failure.
int setupDatagramSocket(UsageEnvironment& env, Port port);
bool makeSocketNonBlocking(int sock);
bool makeSocketBlocking(int sock);

// Bytes read; 0 when nothing was waiting; -1 on an error or, for a stream socket, when the peer closed.
int readSocket(UsageEnvironment& env, int socket, unsigned char* buffer, unsigned bufferSize,
               struct sockaddr_in& fromAddress);
// Sends one datagram to address:portNum (network order); true when all of it was sent.
bool writeSocket(UsageEnvironment& env, int socket, struct in_addr address, portNumBits portNum,
                 const unsigned char* buffer, unsigned bufferSize);

bool getSourcePort(UsageEnvironment& env, int socket, Port& port);
unsigned getReceiveBufferSize(UsageEnvironment& env, int socket);
// Asks for a receive buffer of requestedSize bytes; the size the system granted.
unsigned setReceiveBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize);

// The Winsock number for a C library error number (EWOULDBLOCK -> 10035, ECONNREFUSED -> 10061, ...).
int winsockErrorFromErrno(int errnum);
