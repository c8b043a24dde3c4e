// Client of the location server, which tells for a device id the relay server the device is
// registered with. One TCP connection, one query in flight; replies are matched by device id and
// stored in the device record. Bodies are RC4-enciphered. Everything runs on the scheduler thread.
#pragma once

#include "vantor/Connection0.h"
#include "vantor/Connection0Handler.h"
#include "vantor/Connection0Task.h"
#include "vantor/DefaultKeyedVector.h"
#include "vantor/DeviceTask.h"
#include "vantor/DomainTask.h"
#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/TunlComponents.h"
#include "vantor/TunlServerClient.h"
#include "vantor/Utf8String.h"
#include "vantor/VBuffer.h"
#include "vantor/sp.h"

#include <functional>
#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT TunlLBSHandler : public ILBSHandler, public TunlServerClient {
public:
    static constexpr uint32_t kBufferSize = 2048;
    static constexpr uint16_t kDefaultPort = 48500;

    TunlLBSHandler(TunlService* service, uint32_t id);
    // Without a service: the environment and resolver come from the caller.
    TunlLBSHandler(const sp<MyUsageEnvironment>& env, const sp<IDNSResolver>& resolver, uint32_t id);

    // The location server's host name, port and cipher key for handlers created afterwards.
    static void setServerHost(const char* host);
    static void setServerPort(uint16_t port);
    static void setCipherKey(const uint8_t* key, size_t length);

    void start() override;
    void stop() override;
    void stopTasks() override;
    int setRemoteAddr(const char* address, uint16_t port);
    int getLBSDNSFlow() override { return mDnsState; }
    void doTask(const sp<DeviceTask>& task, int flags) override;
    int doTask1(const sp<DeviceTask>& task);
    // The server's address from the host setting: taken as it is when dotted, else resolved.
    void resolveServer();
    void doDns(const char* host);
    void onDnsDone(int result, const sp<DomainTask>& task);
    void openConnectionTask();
    void pickNextTask() override;
    sp<VBuffer> packet(const char* gid, uint16_t value);

    int onParse(const uint8_t* frame, uint32_t length) override;

protected:
    ~TunlLBSHandler() override;

private:
    RefCounted* self() override { return this; }
    bool started() const override { return mStarted; }
    uint32_t frameLength(const uint8_t* data) const override;
    void logInvalidFrame(uint32_t length) override;
    bool reconnectTarget(const sp<DeviceTask>& task, char* address, size_t size, uint16_t& port) override;
    void onTaskFailed(const sp<TunlDevice>& device) override;
    sp<IDNSResolver> resolver() const;
    void decipher(const uint8_t* input, uint8_t* output, size_t length) const;

    sp<IDNSResolver> mResolver;
    int mDnsState = -1;
    uint16_t mPort;
    char mServerAddress[16] = {};
    char mHost[64] = {};
    uint8_t mKey[64] = {};
    size_t mKeyLength = 0;
    bool mStarted = false;
};

} // namespace vantor
