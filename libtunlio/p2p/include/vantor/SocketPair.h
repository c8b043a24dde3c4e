// A connected pair of loopback sockets and the address-text test of the peer-to-peer layer.
#pragma once

namespace vantor {

// Two sockets on the loopback interface connected to each other (SOCK_STREAM or SOCK_DGRAM of the
// family AF_INET or AF_INET6): 0 with both stored in out, -1 with nothing stored.
int socket_pair(int family, int type, int protocol, unsigned int out[2]);

// 1 when text is a valid address of the family (the bytes stored in network order), 0 when it is
// not (or there is no text), -1 for an unsupported family.
int inet_pton(int family, const char* text, void* out);

} // namespace vantor
