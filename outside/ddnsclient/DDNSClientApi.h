#pragma once
// DDNS client library: connect to a DDNS server, ask for a device by its DDNS id, close.

#ifdef __cplusplus
extern "C" {
#endif

#define DDNSCLIENTAPI_EXPORT __attribute__((visibility("default")))

// Size of the answer record filled by DDNSClientApi_QueryDevByID.
#define DDNS_ANSWER_SIZE 284

// Connects to the server; a handle >= 0, or a negative number when the address is not numeric,
// the port is out of range, or the server cannot be reached within a few seconds.
DDNSCLIENTAPI_EXPORT int DDNSClientApi_ConnectDDNSServer(const char* serverAddress, int port);

// Asks for the device registered under ddnsId. The caller zeroes the 284-byte answer. 0 when the
// answer was filled: the address as text at byte 64, 32-bit integers at 132, 140, 144 and 148.
// -1 bad arguments or handle, -2 send failed, -3 no answer within timeoutMs, -4 unknown id,
// -5 malformed answer.
DDNSCLIENTAPI_EXPORT int DDNSClientApi_QueryDevByID(int handle, const char* ddnsId, void* answer, int timeoutMs);

DDNSCLIENTAPI_EXPORT void DDNSClientApi_Close(int handle);

#ifdef __cplusplus
}
#endif
