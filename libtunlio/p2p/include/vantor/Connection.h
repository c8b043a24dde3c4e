// One socket of the peer-to-peer layer behind a common interface: TCP (Connection0), UDP
// (Connection1) or a reliable-UDP stream (SctConnection).
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <netinet/in.h>
#include <stdint.h>

namespace vantor {

class MyUsageEnvironment;

class VANTOR_EXPORT Connection : public RefCounted {
public:
    Connection(const char* remoteAddress, uint16_t remotePort, uint32_t id);
    explicit Connection(uint32_t id);

    virtual void disconnect() = 0;
    // 1 already open (or TCP connected at once), 0 opened or connecting, -1 failed.
    virtual int openConnection(uint16_t localPort) = 0;
    virtual int readData(void* buffer, uint32_t length, int timeoutMs) = 0;
    virtual int readData(void* buffer, uint32_t length, sockaddr_in& sender, int timeoutMs) = 0;
    virtual int writeData(const void* buffer, uint32_t length, int timeoutMs) = 0;
    virtual int writeData(const char* address, uint16_t port, const void* buffer, uint32_t length, int timeoutMs) = 0;
    virtual int waitConnected(int timeoutMs) = 0;
    virtual int waitData(int timeoutMs) = 0;
    virtual int setOption(int option, int value) = 0;
    virtual int getOption(int option, int& value) = 0;
    virtual int fInputSocketNum() { return mInputSocket; }
    virtual int fOutputSocketNum() { return mOutputSocket; }
    virtual const char* getRemoteIP() { return mRemoteAddress; }
    virtual uint16_t getRemotePort() { return mRemotePort; }
    virtual uint16_t getLocalPort() = 0;

protected:
    ~Connection() override = default;
    // Stops the scheduler watching the sockets and closes them (with close, by default the
    // system's), on the scheduler thread when called on another (MyUsageEnvironment::releaseSocket);
    // both numbers become -1 at once.
    void closeSockets(MyUsageEnvironment& env, void (*close)(int) = nullptr);
    // One read of the input socket: bytes, 0 when nothing is waiting, -1 on an error, a closed
    // stream peer or a closed connection.
    int readFromSocket(MyUsageEnvironment& env, void* buffer, uint32_t length, sockaddr_in& sender);

    uint32_t mId;
    int mInputSocket = -1;
    int mOutputSocket = -1;
    char mRemoteAddress[32] = {};
    uint16_t mRemotePort = 0;
};

// select-style waits on one socket: 1 ready, 0 time-out (none when ms < 0), -1 error or no socket.
int canwrite0(int sock, int ms);
int waitData0(int sock, int ms);
// The pending error of the socket as a Winsock number; 0 when none.
int connectionHandler0(int sock);
// Completes a non-blocking connect: 0 connected, -1 failed, -10036 still in progress after ms.
int connectionHandle(int sock, int ms);
void ignoreSigPipeOnSocket0(int sock);
// 1 for dotted IPv4 text, 0 otherwise.
int is_ipv4_address(const char* text);

} // namespace vantor
