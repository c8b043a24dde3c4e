#pragma once

#include <cstdint>

namespace platform {

// Whether the process pid holds the socket that listens on 127.0.0.1:port: the peer of a loopback
// connection on that port is then that process. Read from the system's socket table; false when the
// table or the process's descriptors cannot be read.
bool ListensOnLoopback(long pid, uint16_t port);

} // namespace platform
