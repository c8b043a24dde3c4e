#pragma once

#include <cstdint>

namespace platform {

// Whether the process pid holds the socket that listens on 127.0.0.1:port: the peer of a loopback
// connection on that port is then that process. Read from the system's socket table; false when the
// table or the process's descriptors cannot be read.
bool ListensOnLoopback(long pid, uint16_t port);

// The user owning the other end of an established loopback connection between 127.0.0.1:peerPort
// and 127.0.0.1:localPort, read from the same table; -1 when it is not there (no longer
// established, another address, the table unreadable).
long LoopbackPeerUser(uint16_t peerPort, uint16_t localPort);

} // namespace platform
