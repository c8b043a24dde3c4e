#pragma once

// Reachability probe of an IPv4 address. Ping returns 0 when nothing answers at the address and
// 1 when a host answers there: a TCP connection to one of a few service ports is taken or refused
// within a short time. Malformed text answers 1, so that it is never taken for a free address.
//
// For tests the probe can be scripted: answers set for single addresses (also read once from the
// environment variable VELMO_PING_ANSWERS, "address=result" entries separated by commas) come first,
// then an installed probe function, then the network. Callable from any thread.

#define PING_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// address: dotted IPv4 text, UTF-8.
PING_EXPORT int Ping(const char* address);

// Scripted answer for one address (replaces an earlier one); Ping_ClearAnswers drops all of them.
PING_EXPORT void Ping_SetAnswer(const char* address, int result);
PING_EXPORT void Ping_ClearAnswers(void);

// A probe that answers in place of the network (null: the network again). The function may block;
// it is called without any lock of the library held.
typedef int (*PingProbe)(const char* address, void* user);
PING_EXPORT void Ping_SetProbe(PingProbe probe, void* user);

#ifdef __cplusplus
}
#endif
