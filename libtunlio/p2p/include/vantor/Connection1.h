// UDP socket, with or without a default peer.
#pragma once

#include "vantor/Connection.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/sp.h"

#include <atomic>

namespace vantor {

class VANTOR_EXPORT Connection1 : public Connection {
public:
    Connection1(const sp<MyUsageEnvironment>& env, const char* remoteAddress, uint16_t remotePort, uint32_t id);
    Connection1(const sp<MyUsageEnvironment>& env, uint32_t id);

    void disconnect() override;
    int openConnection(uint16_t localPort) override;
    int readData(void* buffer, uint32_t length, int timeoutMs) override;
    int readData(void* buffer, uint32_t length, sockaddr_in& sender, int timeoutMs) override;
    int writeData(const void* buffer, uint32_t length, int timeoutMs) override;
    int writeData(const char* address, uint16_t port, const void* buffer, uint32_t length, int timeoutMs) override;
    int waitConnected(int timeoutMs) override;
    int waitData(int timeoutMs) override;
    int setOption(int option, int value) override;
    int getOption(int option, int& value) override;
    uint16_t getLocalPort() override;

    // Forgets the socket without closing it and gives it to the caller.
    int outOfControl();
    // SCT sockets ride on this socket: from now on it is closed by handing it to the SCT layer,
    // which closes it once no SCT socket uses it any more (a closed one still sends for a while).
    void setSctCarrier() { mSctCarrier = true; }

protected:
    ~Connection1() override;

private:
    uint32_t mRemoteIPv4 = 0xFFFFFFFFu;
    sp<MyUsageEnvironment> mEnv;
    uint16_t mLocalPort = 0;
    std::atomic<bool> mSctCarrier{false};
};

} // namespace vantor
