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
#include "vantor/IParser.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/TunlComponents.h"
#include "vantor/Utf8String.h"
#include "vantor/VBuffer.h"
#include "vantor/sp.h"

#include <functional>
#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT TunlLBSHandler : public ILBSHandler, public IParser {
public:
    static constexpr uint32_t kBufferSize = 2048;
    static constexpr uint16_t kDefaultPort = 48500;
    static constexpr int64_t kFirstCheckUs = 4000000;
    static constexpr int64_t kCheckIntervalUs = 2000000;
    static constexpr int64_t kReplyTimeoutUs = 10000000;
    // A query that stays unanswered across rebuilds waits twice as long each time, up to this.
    static constexpr int64_t kMaxReplyTimeoutUs = 80000000;

    TunlLBSHandler(TunlService* service, uint32_t id);
    // Without a service: the environment and resolver come from the caller.
    TunlLBSHandler(const sp<MyUsageEnvironment>& env, const sp<IDNSResolver>& resolver, uint32_t id);

    // The location server's host name, port and cipher key for handlers created afterwards.
    static void setServerHost(const char* host);
    static void setServerPort(uint16_t port);
    static void setCipherKey(const uint8_t* key, size_t length);
    void setClock(std::function<int64_t()> clock);

    void start() override;
    void stop() override;
    void stopTasks() override;
    int setRemoteAddr(const char* address, uint16_t port);
    int getLBSDNSFlow() override { return mDnsState; }
    void doTask(const sp<DeviceTask>& task, int flags) override;
    int doTask1(const sp<DeviceTask>& task);
    void doDns(const char* host);
    void onDnsDone(int result, const sp<DomainTask>& task);
    void openConnectionTask();
    void onConnected(int result, const sp<Connection0>& connection);
    void onConnectFailed(int code);
    void pickNextTask();
    sp<VBuffer> packet(const char* gid, uint16_t value);

    int onParse(const uint8_t* frame, uint32_t length) override;
    int handling(uint32_t& offset, uint32_t& length) override;

    static void incomingDataHandler(void* clientData, int mask);
    static void checkTaskHandler(void* clientData);

protected:
    ~TunlLBSHandler() override;

private:
    sp<MyUsageEnvironment> env() const;
    sp<IDNSResolver> resolver() const;
    int64_t nowUs() const;
    void complete(const sp<DeviceTask>& task, int result);
    void incomingData();
    void checkTasks();
    void dropConnection();
    void cancelCheck();
    void decipher(const uint8_t* input, uint8_t* output, size_t length) const;

    DefaultKeyedVector<Utf8String, sp<DeviceTask>> mWaiting;
    DefaultKeyedVector<Utf8String, sp<DeviceTask>> mSent;
    TunlService* mService = nullptr;
    sp<MyUsageEnvironment> mEnv;
    sp<IDNSResolver> mResolver;
    sp<Connection0Handler> mConnector;
    sp<Connection0> mConnection;
    TaskToken mCheckTimer = nullptr;
    int mDnsState = -1;
    uint32_t mId;
    uint16_t mPort;
    char mServerAddress[16] = {};
    char mHost[64] = {};
    uint8_t mKey[64] = {};
    size_t mKeyLength = 0;
    bool mStarted = false;
    int mRebuilds = 0;
    std::function<int64_t()> mClock;
};

} // namespace vantor
