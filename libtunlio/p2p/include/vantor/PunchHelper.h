// Opens a UDP path through address translation towards one device with the help of the device's
// relay server: a server query for where both sides are seen from outside, then punching. Runs on
// the scheduler thread; results reach the owner as separate scheduler events.
#pragma once

#include "vantor/Connection1.h"
#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlComponents.h"
#include "vantor/TunlDevice.h"
#include "vantor/sp.h"

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>

namespace vantor {

class TunlService;
class PreConnectHelper;

class VANTOR_EXPORT PunchHelper : public RefCounted {
public:
    static constexpr uint16_t kServerQuery = 0x2010;
    static constexpr uint16_t kServerReply = 0x2011;
    static constexpr uint16_t kPunchRequest = 0x3001;
    static constexpr uint16_t kPunchReply = 0x3002;
    static constexpr uint16_t kPunchPacket = 0x1008;
    static constexpr int64_t kRetryUs = 500000;
    static constexpr int64_t kFlowUs = 10000000;

    PunchHelper(TunlService* service, PreConnectHelper* owner, uint32_t id);
    // Without a service: the environment and the network environment (may be null) from the caller.
    PunchHelper(const sp<MyUsageEnvironment>& env, PreConnectHelper* owner, uint32_t id,
                const sp<INetEnvironment>& net = nullptr);

    int start(const sp<TunlDevice>& device, int unused);
    int punch(int mode, int unused);
    int stop(int unused);
    bool isInlan();
    int sameExtIp(bool& same, char* address, size_t size, uint16_t& port);
    int mayPunch();
    void disableBgHandling();
    void setConnectionToNULL();
    const sp<Connection1>& connection() const { return mSocket; }
    // One datagram that arrived on the punch socket from sender.
    void onDatagram(const uint8_t* data, size_t length, const sockaddr_in& sender);

    // The 76-byte punch packet: header and a zero body.
    static void zeroPunchPacket(uint8_t out[76]);

protected:
    ~PunchHelper() override;

private:
    sp<INetEnvironment> netEnvironment() const;
    int openConnectionTask();
    void punchNextFlow(int flow);
    int doUdpSvrRequest();
    int doPunchRequest(int mode);
    int sendTo(const char* address, uint16_t port, const void* data, uint32_t length);
    bool relayServer(char* address, size_t size, uint16_t& port);
    void record(uint8_t out[88]);
    void cancelTimer();
    void schedule();
    void postResult(bool server);
    void onTimer();
    void readDatagram();
    static void timerHandler(void* data);
    static void datagramHandler(void* data, int mask);
    static void serverResultHandler(sp<RefCounted>& helper, sp<RefCounted>& unused);
    static void punchResultHandler(sp<RefCounted>& helper, sp<RefCounted>& unused);

    TunlService* mService = nullptr;
    PreConnectHelper* mOwner;
    sp<MyUsageEnvironment> mEnv;
    sp<INetEnvironment> mNet;
    sp<TunlDevice> mDevice;
    sp<Connection1> mSocket;
    TaskToken mTimer = nullptr;
    uint32_t mId;
    int mFlow = 0;
    int64_t mRemainingUs = 0;
    int mPunchMode = 0;
    int mPunchReplies = 0;
    uint8_t mPunchReply[72] = {};
    uint16_t mDevicePort = 0;
    char mDeviceAddress[16] = {};
    bool mServerReplyTaken = false;
    bool mServerQueryDone = false;
    bool mPunchReplyTaken = false;
    bool mDevicePacketTaken = false;
    bool mPunchResultPosted = false;
    bool mActive = false;
};

} // namespace vantor
