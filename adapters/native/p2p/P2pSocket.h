#pragma once
// Socket helpers of the peer-to-peer client: IPv4 only, a socket variable of 0 means none.
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

bool Sock_IsDottedAddress(const char* text);
// A dotted address is taken directly, otherwise the first address of a host-name look-up; 0 on failure.
int Sock_Resolve(const char* host, int port, sockaddr_in* out);
// The machine's IPv4 addresses except 127.0.0.1, comma-separated; stops before one that would not fit.
int Sock_LocalAddresses(char* text, int size);
bool Sock_IsLocalAddress(const char* ip);
int Sock_DirectedBroadcast(int sock, const void* data, int length, int port);

int Sock_Create(int type);
void Sock_Close(int* sock);
int Sock_SetNonBlocking(int sock, bool on);
int Sock_BindUdp(int port);
int Sock_BindUdpOn(const char* ip, int port);
int Sock_ListenTcp(int port);
int Sock_ListenTcpOn(const char* ip, int port);
int Sock_LocalPort(int sock);
int Sock_WaitReadable(int sock, int64_t microseconds);
int Sock_ReceiveFrom(int sock, void* buffer, int size, sockaddr_in* sender, int64_t microseconds);
int Sock_SendDatagram(int sock, const void* data, int length, const sockaddr_in* to);
int Sock_SendTo(int sock, const void* data, int length, const char* host, int port);
int Sock_SendAll(int sock, const void* data, int length);
int Sock_ConnectWithTimeout(int sock, const char* host, int port, int seconds);
int Sock_JoinMulticast(int sock, const char* group);
int Sock_LeaveMulticast(int sock, const char* group);
int Sock_SetMulticastTtl(int sock);
int Sock_SetBroadcast(int sock);
void Sock_SetBufferSizes(int sock, int sendBytes, int receiveBytes);

// Splits in place at each separator; returns the number of parts (0 for an empty text), at most maxParts.
int Text_Split(char* text, char** parts, int maxParts, char separator);
// Formats one text into a field of size bytes, keeping at most size - 1 characters, always NUL-ended.
void Text_CopyBounded(char* field, size_t size, const char* format, const char* text);
// Copies a text field received from the network: at most fieldSize bytes are read, the copy always ends.
void Text_FromField(char* out, size_t outSize, const char* field, size_t fieldSize);
void Text_AddressOf(const sockaddr_in& a, char* ip, size_t size);
bool Sock_SameAddress(const sockaddr_in& a, const sockaddr_in& b);
sockaddr_in Sock_Address(const char* ip, int port);

// The address that "all interfaces" binds to (null: all interfaces) and a comma-separated list that
// replaces the machine's own addresses (null: the machine's). Both let a test keep to 127.0.0.0/8.
void Sock_SetBindAddress(const char* ip);
void Sock_SetLocalAddressOverride(const char* list);

// Send hook for tests: replaces sendto() so that transient errors can be injected.
using SockSendHook = long (*)(int sock, const void* data, size_t length, const sockaddr* to, unsigned toLength);
void Sock_SetSendHook(SockSendHook hook);
