// Reliable-UDP stream over the SCT layer, carried by a UDP socket (Connection1).
#pragma once

#include "vantor/Connection.h"
#include "vantor/Connection1.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/sp.h"

namespace vantor {

// Provides the Connection interface as a reliable stream over UDP: an SCT handle stands for the
// stream and a Connection1 socket carries its datagrams. The caller may supply that socket or
// leave it out.
class VANTOR_EXPORT SctConnection : public Connection {
public:
    SctConnection(const sp<MyUsageEnvironment>& env, const char* remoteAddress, uint16_t remotePort, uint32_t id);
    // Reusing a socket matters on a punched path: address translation ties the hole to the local
    // port that opened it, so a fresh socket may not get through.
    SctConnection(const sp<MyUsageEnvironment>& env, const sp<Connection1>& carrier, const char* remoteAddress,
                  uint16_t remotePort, uint32_t id);

    void disconnect() override;
    int openConnection(uint16_t localPort) override;
    int readData(void* buffer, uint32_t length, int timeoutMs) override;
    int readData(void* buffer, uint32_t length, sockaddr_in& sender, int timeoutMs) override;
    int writeData(const void* buffer, uint32_t length, int timeoutMs) override;
    int writeData(const char* address, uint16_t port, const void* buffer, uint32_t length, int timeoutMs) override;
    // 0 connected, -1 refused or broken, -10035 still connecting when the time-out ran out.
    int waitConnected(int timeoutMs) override;
    int waitData(int timeoutMs) override;
    int setOption(int option, int value) override;
    int getOption(int option, int& value) override;
    int fInputSocketNum() override;
    int fOutputSocketNum() override;
    uint16_t getLocalPort() override;

    int sctHandle() const { return mHandle; }

protected:
    ~SctConnection() override;

private:
    static void keepCarrier(sp<RefCounted>& carrier, sp<RefCounted>& unused);

    sp<MyUsageEnvironment> mEnv;
    sp<Connection1> mCarrier;
    // Holds -1 until a handle is stored; sctHandle returns it unchecked, so callers must expect
    // -1.
    int mHandle = -1;
};

} // namespace vantor
